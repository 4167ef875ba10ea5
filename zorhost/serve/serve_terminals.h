// The terminal ids this server gave to browsers: an id belongs to the
// browser that got it, not to a session slot, so the outbox a script keeps
// under it (its waiting rows, its refusals) is only ever shown to that
// browser. The browser keeps its id with a claim, a random secret, and
// presents both again; the server gives the id back only for its claim. A
// new browser, or one whose claim is wrong, gets an id never given before.
//
// They are kept in the data folder's file `serve-terminals` (one line an
// id: the id, a space, its claim; the owner's alone), each written and
// flushed to disk before the browser is told, so a server's restart or a
// second server on the same folder never gives an id twice.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zor::zorhost::web {

class terminal_ids {
 public:
  struct terminal {
    std::string id, claim;
  };

  // `prefix` and a dash begin every id this server gives; the numbers are
  // `width` digits at least. A file that cannot be read is an error.
  terminal_ids(std::filesystem::path file, std::string prefix, std::size_t width);

  // The id whose claim a browser presented ("ID CLAIM"), or none when the
  // claim is not that id's.
  std::optional<std::string> claimed(std::string_view presented) const;
  // A new id and its claim, on disk before it is returned; an error when
  // the file cannot take it.
  terminal give_new();

 private:
  void load();

  std::filesystem::path file_;
  std::string prefix_;
  std::size_t width_;
  std::map<std::string, std::string, std::less<>> claims_;  // id -> claim
};

}  // namespace zor::zorhost::web
