// The identifiers of the texts setup shows or logs, with the arguments each
// text receives ('s' a text, 'd' a decimal number), in argument order.
#pragma once

namespace setup {

// Pairs an identifier with its argument signature.
struct MessageId {
  const char* id;
  // One character per argument: for example "sd" for S_ERGOSLST means a text and then a decimal
  // number. Empty means no arguments.
  const char* args;
};

inline constexpr MessageId kMessageIds[] = {
    {"S_KST", ""},
    {"S_ENTER_ENTER", ""},
    {"S_ERGOSLST", "sd"},
    {"S_STARTINSTALLERMSG", "s"},
    {"S_ERRORINVOKINGFROMCD", "s"},
    {"S_ERR_PREREQ_CONFIG_LOC", ""},
    {"S_ERR_INVALID_PREREQ_CONFIG_LOC", "s"},
    {"S_ERBOOTSTRAP_RANGE", "d"},
    {"S_BOOTSTRAPMSG", ""},
    {"S_WAITMSG", ""},
    {"S_BOOTSTRAPONLYMSG", ""},
    {"S_UNARCHIVED_JAVA_COMPONENT_MISSING", ""},
    {"S_TOTAL_ARGS", "d"},
    {"S_CMDLINE_ARG_ELTS", ""},
    {"S_ERABS_PATH", "s"},
    {"S_ERPERDIR", "s"},
    {"S_ERDRXPARAMNFD_LOC", "s"},
    {"S_ERDRXPARAMNFD", ""},
    {"S_ERUSR_PARAMFILE_NOT_FOUND", "s"},
    {"S_DEF_PARAMFILE", "s"},
    {"S_TEST_AUTO_UPDATES", ""},
    {"S_USING_PARAMFILE", "s"},
    {"S_JVMLOADMSG", "s"},
    {"S_INVALID_JDK_HOME", ""},
    {"S_INVALID_JRE_HOME", ""},
    {"S_LDLIBPATH_VAR", ""},
    {"S_ERJRENFD", "ss"},
    {"S_ERR_REG_ACCESS", ""},
    {"S_JRELOC_ERROR_NOCONSOLE_WIN", ""},
    {"S_SPECIFY_JRE_LOCATION", ""},
    {"S_SPECIFY_JRE_ONLY_LOCATION", ""},
    {"S_SPECIFY_JDK_ONLY_LOCATION", ""},
    {"S_SPECIFY_VALID_JRE_LOCATION", ""},
    {"S_SPECIFY_VALID_JRE_ONLY_LOCATION", ""},
    {"S_SPECIFY_VALID_JDK_ONLY_LOCATION", ""},
    {"S_EMPTY_COMPONENT", "s"},
    {"S_BOOTSTRAP_COMMANDLINE", "s"},
    {"S_BOOTSTRAP_FAILED", "s"},
    {"S_NUMBER_OF_FILES_BOOTSTRAPPED", "sd"},
    {"S_ERJRE_MISSING", "s"},
    {"S_ERBOOTSTRAP_SPACE", "dd"},
    {"S_BOOTSTRAPONLY_NOCOPY", "s"},
    {"S_ERNO_VALUE", "s"},
    {"S_ERBOOTSTRAP_COPY", "ss"},
    {"S_TEMPDIR_KEPT_FOR_LOGS", "s"},
    {"S_TIMESTAMP_WORD", "s"},
    {"S_CHECKING_REQ_PREREQ", ""},
    {"S_CHECKING_FOR_OS_VERSION", ""},
    {"S_ACTUAL", "s"},
    {"S_SPASSED_ON_NEWLINE", ""},
    {"S_SFAILED_ON_NEWLINE", ""},
    {"S_NO_PREQ_RUN", ""},
    {"S_CHECKING_FOR_SERVICE_PACK", ""},
    {"S_CHECKING_FOR_DISP_COL", "s"},
    {"S_HIGHER_THAN", "s"},
    {"S_CHECKING_FOR_CPU", "s"},
    {"S_ACTUAL_CPU", "d"},
    {"S_CHECKING_FOR_SWAP", "s"},
    {"S_ACTUAL_SWAP", "d"},
    {"S_FAIL_CHECKING_FOR_SWAP", "ds"},
    {"S_INVALID_SWAP_SPACE_REQ", ""},
    {"S_REGISTRY_KEY_TOO_LARGE", ""},
    {"S_FAILED_TO_OPEN_REGISTRY", ""},
    {"S_SPASSED", ""},
    {"S_SFAILED", ""},
    {"S_EXIT_MSG", "s"},
    {"S_EXIT_CONTINUE", ""},
    {"S_CONTINUE", ""},
    {"S_CONTINUE_NO", ""},
    {"S_IGNORE_REQ_SYS_PREREQ", ""},
    {"S_IGNORE_PATCH_SYS_PREREQ", ""},
    {"S_IGNORE_OPT_SYS_PREREQ", ""},
    {"S_FAILED_PATCHES_1", ""},
    {"S_FAILED_PRE_REQ_1", ""},
    {"S_FAILED_PRE_REQ_2", ""},
    {"S_FAILED_OPTIONAL", ""},
    {"S_PRE_REQREQ_PASSED", ""},
};

// The argument list of id, or nullptr for an identifier setup does not use.
inline const char* MessageArgs(const char* id) {
  // Linear scan in table order; the first entry with an equal identifier is returned.
  for (const MessageId& m : kMessageIds) {
    const char* a = m.id;
    const char* b = id;
    // Stops at the first differing character or at the end of the entry's identifier; id must not
    // be null.
    while (*a && *a == *b) { ++a; ++b; }
    // Equal only when both end together. "S_CONTINUE" does not match "S_CONTINUE_NO", because
    // there *b is '_' and not the terminator.
    if (*a == 0 && *b == 0) return m.args;
  }
  // nullptr marks an unknown identifier, unlike "", which marks a known one with no arguments.
  return nullptr;
}

}  // namespace setup
