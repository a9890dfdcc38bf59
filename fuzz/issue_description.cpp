// The issue description's reader on any text, with an archive that holds
// some names and a picture file with pictures at some offsets: every problem
// names a line of the text, and what it gives fits the magazine's screen.
#include "issue_description.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kvx::IssueFiles files;
  files.hasResource = [](const std::string& name) { return name.size() % 2 == 0; };
  files.hasFile = [](const std::string& name) { return name.find('.') != std::string::npos; };
  files.holdsPicture = [](int32_t offset) { return offset % 7 == 0; };
  const kvx::DescriptionReading r = kvx::readIssueDescription(text, files);

  int lines = 1;
  for (char c : text) lines += c == '\n';
  for (const kvx::DescriptionProblem& p : r.problems)
    if (p.line < 1 || p.line > lines || p.message.empty()) __builtin_trap();
  const kvx::IssueDescription& d = r.description;
  if (d.rows.size() > static_cast<size_t>(kvx::kMenuRowsMax)) __builtin_trap();
  bool quits = d.rows.empty();
  for (const kvx::DescribedRow& row : d.rows) {
    quits = quits || row.quits;
    if (row.label.empty() || row.label.size() > static_cast<size_t>(kvx::kMenuLabelMax)) __builtin_trap();
    if (!row.quits && (row.windowTitle.size() > static_cast<size_t>(kvx::kArticleTitleMax) ||
                       !files.hasResource(row.resource)))
      __builtin_trap();
  }
  if (!quits) __builtin_trap();  // a described menu can always be left
  if (d.title && d.title->size() > static_cast<size_t>(kvx::kMenuTitleMax)) __builtin_trap();
  for (const auto& captions : d.captions)
    for (const kvx::DescribedCaption& c : captions)
      if (c.x < 0 || c.y < 0 || c.y > kvx::kCaptionLastY ||
          c.x + 8 * static_cast<int64_t>(c.text.size()) > kvx::kCaptionColumns)
        __builtin_trap();
  for (const auto& offset : d.pictures)
    if (offset && !files.holdsPicture(*offset)) __builtin_trap();
  return 0;
}
