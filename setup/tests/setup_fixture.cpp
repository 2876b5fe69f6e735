#include "setup_fixture.h"

#include <cstring>

#include "message_ids.h"

namespace setupfx {

std::string Records(std::initializer_list<std::string> records) {
  std::string out;
  for (const std::string& r : records) {
    out += r;
    out.push_back('\0');
  }
  return out;
}

std::string FixtureCatalogue() {
  std::string out;
  for (const setup::MessageId& m : setup::kMessageIds) {
    std::string id = m.id;
    std::string text;
    if (id == "S_KST") {
      text = "Kit";
    } else {
      text = "[" + id + "]";
      for (const char* a = m.args; *a; ++a) text += *a == 's' ? " %s" : " %d";
      if (id != "S_BOOTSTRAPMSG" && id != "S_BOOTSTRAPONLYMSG") text += "\n";
    }
    out += id + "=" + text;
    out.push_back('\0');
  }
  return out;
}

SetupTree::SetupTree(const std::string& tag, bool with_catalogue) : root_(tag) {
  drxtest::MakeDirs(install());
  drxtest::MakeDirs(tmp());
  CopyFileA(drxtest::Program("setup").c_str(), exe().c_str(), FALSE);
  if (with_catalogue) PutCatalogue("cons.nls", FixtureCatalogue());
}

Env SetupTree::BaseEnv() const {
  return {{"TEMP", tmp()}, {"TMP", tmp()}, {"LC_ALL", std::nullopt}};
}

drxtest::RunResult SetupTree::Run(const std::string& tail, const Env& extra,
                                  std::optional<std::string> stdin_data) const {
  Env env = BaseEnv();
  for (const auto& kv : extra) env[kv.first] = kv.second;
  return drxtest::RunExact(Command(tail), env, install(), std::move(stdin_data));
}

std::optional<std::string> SetupTree::Log(const std::string& stamp_dir, const std::string& name) const {
  std::optional<std::string> text = drxtest::ReadFile(tmp() + "\\" + stamp_dir + "\\" + name);
  if (text) *text = drxtest::Lf(*text);
  return text;
}

}  // namespace setupfx
