/*
 * Turns the operation switches of a LauncherState into the installer's Java main class and its
 * launch limits, and decides what restricted mode allows. ChooseOperation starts from
 * INSTALL_CLASS and tests the switches in a fixed order, so when several are set only the first
 * one in the chain counts. The launcher calls CheckRestricted only when RESTRICT_OPTS begins with
 * T.
 */
#include "operations.h"

#include <cstring>

namespace setup {

Restricted CheckRestricted(const LauncherState& st) {
  // A run that is not silent is refused before the command line is looked at.
  if (!st.silent) return Restricted::kGuiMode;
  static const char* const kAllowedWords[] = {"-updateNodeList", "-attachHome", "-detachHome", "-relink",
                                              "-clone", "-help", "-version"};
  // Each element is compared whole and without regard to case, so an element matches only when all
  // of it is one allowed word.
  for (const std::string& element : st.argv) {
    for (const char* w : kAllowedWords) {
      if (_stricmp(element.c_str(), w) == 0) return Restricted::kAllowed;
    }
  }
  return Restricted::kNotEnabled;
}

std::string OneClickClass(const LauncherState& st) {
  // Empty with -help, or when the one-click switch is not set.
  return st.op_oneclick && !st.help ? st.Param("INSTALL_ONECLICK_CLASS") : std::string();
}

OperationChoice ChooseOperation(const LauncherState& st) {
  OperationChoice c;
  c.main_class = st.Param("INSTALL_CLASS");
  // Package prefix shared by most of the classes below.
  const char* k = "drovix.admkit.kii.kiic.";
  if (st.op_preclone) {
    c.main_class = std::string(k) + "KiicPreCloneSetup";
    c.refused_in_jar = true;
  } else if (st.prereq_checker) {
    c.main_class = "drovix.admkit.kip.kipc.kipcc.KipccPrereqApp";
  } else if (st.op_update_node_list) {
    c.main_class = std::string(k) + "KiicUpdateNodeList";
    c.bootstrap_off = c.refused_in_jar = true;
  } else if (st.op_attach_home) {
    c.main_class = std::string(k) + "KiicAttachHome";
    c.attach_home = true;
  } else if (st.op_attach_suite) {
    c.main_class = std::string(k) + "KiicAttachSuite";
    c.bootstrap_off = c.refused_in_jar = true;
  } else if (st.op_install_addons) {
    c.main_class = std::string(k) + "KiicInstallAddOn";
  } else if (st.op_relink) {
    c.main_class = "drovix.admkit.kii.kiis.KiisMakeDeps";
  } else if (st.op_remove_home) {
    c.main_class = std::string(k) + "KiicRemoveHome";
    c.bootstrap_off = c.refused_in_jar = true;
  } else if (st.op_detach_home) {
    c.main_class = std::string(k) + "KiicDetachHome";
    c.bootstrap_off = c.refused_in_jar = true;
  } else if (st.op_detach_suite) {
    c.main_class = std::string(k) + "KiicDetachSuite";
    c.bootstrap_off = c.refused_in_jar = true;
  } else if (st.op_suite_deinstall) {
    c.main_class = std::string(k) + "KiicSuiteDeinstall";
    c.bootstrap_off = c.refused_in_jar = true;
  } else if (st.op_update_home_deps) {
    c.main_class = std::string(k) + "KiicUpdateHomeDeps";
  } else if (st.op_add_node) {
    // Keeps INSTALL_CLASS as the main class; the caller also turns silent mode on.
    c.bootstrap_off = c.refused_in_jar = c.add_node = true;
  } else if (st.op_cleanup) {
    c.main_class = std::string(k) + "KiicCleanup";
  } else if (st.op_save_inventory) {
    c.main_class = std::string(k) + "KiicSaveInventory";
  } else if (st.op_oneclick) {
    // With -help the general installer class is used; otherwise the INSTALL_ONECLICK_CLASS
    // parameter is used.
    c.main_class = st.help ? std::string(k) + "KiicInstaller" : OneClickClass(st);
  }
  return c;
}

}  // namespace setup
