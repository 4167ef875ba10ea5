# Writes the browser terminal's page into a C++ source as an array of bytes:
# cmake -DINPUT=terminal.html -DOUTPUT=serve_page.cpp -P embed_page.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}.new
  "// Made at build time from ${INPUT}; edit that file instead.\n"
  "#include \"serve_page.h\"\n"
  "namespace zor::zorhost {\n"
  "namespace {\n"
  "constexpr char page[] = {${bytes}};\n"
  "}  // namespace\n"
  "std::string_view terminal_page() { return std::string_view(page, sizeof page); }\n"
  "}  // namespace zor::zorhost\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
