// What the launcher knows about its run: filled by the command-line
// reading, the parameter file and the runtime location, read by the
// launch step. One object per process, owned by LauncherMain.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace setup {

// Texts of the launcher hold at most this many characters.
constexpr size_t kMaxText = 1023;
constexpr size_t kBootstrapSlots = 50;

struct LauncherState {
  // The argument vector: element 0 the executable path, element 1 the tail.
  std::vector<std::string> argv;
  std::string exe_path;  // copy of element 0, the installer's exec location

  std::string timestamp;
  std::string exe_dir;
  std::string startup;
  std::string launcher_dir;
  std::string temp_dir;
  bool temp_dir_created = false;  // made by this run (clean-up may delete it)

  bool silent = false;
  bool help = false;
  bool prereq_checker = false;
  bool jar_mode = false;
  std::string log_base = "\\installActions";
  std::string product_label = "Kitsetter";
  std::string main_class;

  // Java runtime.
  std::string java_home;
  bool java_home_known = false;
  bool java_from_stage = false;
  std::string scratch_jre_dir;
  bool copy_runtime = false;
  bool runtime_kept = false;  // bootstrap copy ran with the runtime used where it is
  bool bootstrap_copied = false;  // the bootstrap copy ran to its end

  std::string log_override;
  std::string scratch_path;

  // -J options taken from the command line.
  bool has_j_text = false;
  std::string j_text;
  bool mx_flag = false;
  bool bootclasspath_flag = false;
  // Upper copy of the last element scanned, made before the -J cut and the
  // -shipHomeLoc removal (the jar-mode refusal quotes it).
  std::string last_upper;

  // Valued options.
  std::string param_file;
  bool rscratch = false;
  std::string rscratch_value;
  bool rstartup = false;
  bool shiphome = false;
  std::string startup_option;  // -rstartupLoc or -shipHomeLoc value

  // Flag switches.
  bool no_console = false, debug = false, memory = false, no_wait = false;
  bool no_cleanup = false, wait_for_completion = false, print_time = false;
  bool bootstrap_only = false, no_bootstrap = false;
  bool ignore_prereqs = false, execute_prereqs = false, test_auto_updates = false;
  // Operation switches.
  bool op_preclone = false, op_update_node_list = false, op_attach_home = false;
  bool op_install_addons = false, op_attach_suite = false, op_relink = false;
  bool op_cleanup = false, op_save_inventory = false, op_remove_home = false;
  bool op_detach_home = false, op_detach_suite = false, op_suite_deinstall = false;
  bool op_update_home_deps = false, op_add_node = false, op_oneclick = false;

  // Command-line words.
  std::string bootstrap_loc;
  std::string jvm_options;
  std::string prereq_config_loc;
  bool prereq_from_location = false;

  std::vector<std::string> bootstrap_comps;  // at most kBootstrapSlots
  std::string version_line;
  std::string images_dir;

  // A key of section Drovix whose value is too long to be used whole.
  std::string overlong_key;

  // Section Drovix of the parameter file, by key name.
  std::map<std::string, std::string> param;
  void SetParam(const std::string& key, const std::string& value) { param[key] = value; }
  // The key's value; empty for a key never set (nothing is added).
  const std::string& Param(const std::string& key) const {
    static const std::string empty;
    auto it = param.find(key);
    return it == param.end() ? empty : it->second;
  }
};

}  // namespace setup
