// Files of the data folder as the modules see them: each line a NUL-ended
// record, the image kept until the file changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "folder_watch.h"
#include "page_buffer.h"
#include "record_cutter.h"
#include "record_index.h"

namespace zor::host {

enum class load_status { loaded, refused, unavailable };

// True for a name that can only mean a file directly in the data folder.
bool plain_file_name(std::string_view name);

class file_cache {
 public:
  void set_folder(const std::filesystem::path& folder);
  const std::filesystem::path& folder() const { return folder_; }

  // The image stays valid and unchanged until the next load of the same
  // name reads the file again.
  load_status load(const char* name, const char** image, uint32_t* size);
  // Whether `value` is a whole record of the file, loaded as by load(): the
  // one place a verification asks.
  load_status find(const char* name, std::string_view value, bool& present);

  uint64_t disk_reads() const { return disk_reads_; }

  // Symbolic links in the folder are followed, also to files outside it (a
  // master file shared by the folders of many terminals). Off, a name whose
  // file resolves outside the folder is refused as a name reaching outside.
  void set_links_outside(bool followed) { links_outside_ = followed; }
  // Why a name that did not load does not, in words ("it is a folder").
  std::string problem(const char* name) const;

 private:
  enum class freshness { fresh, check_stat, reread };
  struct entry {
    std::filesystem::path path;  // the file the name resolved to
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    page_buffer image;  // its memory kept for the file's next version
    record_index index;  // built from the first verification against this image on
    freshness state = freshness::reread;
    bool loaded = false;
    // False for a file that can change without an event in the folder (a
    // symbolic link, a file with other hard links): checked on every load.
    bool watched = true;
    bool outside = false;  // refused: a link to a file outside the folder
  };

  static freshness settled(const entry& e);
  entry* refresh(const std::string& name);
  bool read_into(entry& e, const std::filesystem::path& path);
  void take_news();

  std::filesystem::path folder_;
  folder_watch watch_;
  std::unordered_map<std::string, entry> entries_;
  // The entry of the last name loaded: the lookups of a panel ask for the
  // same file again and again.
  const std::string* last_name_ = nullptr;
  entry* last_entry_ = nullptr;
  uint64_t disk_reads_ = 0;
  bool links_outside_ = true;
};

}  // namespace zor::host
