// What `zorhost check` found: one line a finding, "FILE:LINE: error: text",
// as compilers write them so that editors can jump to each; or JSON for tools.
#pragma once

#include <string>
#include <vector>

namespace zor::zorhost::check {

enum class severity { error, warning };

struct finding {
  std::string file;   // as the user named it, so that the line is a path an editor opens
  int line;           // 1-based
  severity level;
  std::string text;
  std::string code;   // the module's report code behind it, or empty
};

class findings {
 public:
  void error(const std::string& file, int line, std::string text, std::string code = "");
  void warning(const std::string& file, int line, std::string text, std::string code = "");
  bool empty() const { return all_.empty(); }
  // In the order of the files and their lines; findings on one line keep
  // the order they were found in.
  std::vector<finding> sorted() const;

 private:
  std::vector<finding> all_;
};

std::string as_line(const finding& f);
std::string as_json(const std::vector<finding>& all);

}  // namespace zor::zorhost::check
