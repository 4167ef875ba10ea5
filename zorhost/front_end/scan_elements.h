// Multi-element scans: a GS1 element string (GS1-128, DataBar, DataMatrix,
// QR) or an ISO/IEC 15434 envelope split into its elements, each one device
// message for the field whose DI is the element's identifier.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zor::zorhost {

enum class ScanFormat { automatic, gs1, iso15434, plain };
// "auto", "gs1", "15434", "plain"; nullopt for anything else.
std::optional<ScanFormat> scan_format_named(std::string_view name);

struct ScanElement {
  std::string identifier;  // GS1: the AI digits ("01", "3103"); 15434 format 06: the DI ("P", "1T")
  std::string data;        // the element's data without its identifier
  std::string message() const;  // identifier + data: the device message a field with DI=identifier takes
};

struct SplitScan {
  bool multi = false;                // false: the scan goes on as it is, one device message
  std::vector<ScanElement> elements; // when multi: in label order
  std::string error;                 // not empty: the whole scan is refused (signal, these words
                                     // naming the element, e.g. "unknown AI (99) at byte 17")
};

// Recognises ]C1 ]e0 ]d2 ]Q3 (GS1) and "[)>" RS (15434); `gs1` also takes a
// scan with no identifier as a GS1 element string; `plain` never splits.
// GS (0x1D) is FNC1.
SplitScan split_scan(std::string_view scan, ScanFormat format);

// The status words for elements a script's list leaves out:
// "left out: (00) 340123450000000018" (several joined by ", ").
std::string left_out_words(const std::vector<ScanElement>& left_out);

}  // namespace zor::zorhost
