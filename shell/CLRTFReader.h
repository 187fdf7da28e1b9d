// A reader of the small part of RTF the client's own documents use (the licence
// agreement, the install-folder notice): paragraphs and line breaks, tabs, bold,
// italic, underline, font sizes, code-page 1252 and Unicode characters, escaped
// braces and backslashes. Tables of fonts, colours and styles, document
// information, pictures and every "\*" destination are skipped; other control
// words are passed over. Text that does not begin "{\rtf" is taken as plain text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CLRTFRun {
  std::string text;  // UTF-8
  bool bold = false;
  bool italic = false;
  bool underline = false;
  double pointSize = 12;

  bool sameStyle(const CLRTFRun& o) const {
    return bold == o.bold && italic == o.italic && underline == o.underline && pointSize == o.pointSize;
  }
  bool operator==(const CLRTFRun&) const = default;
};

// The document's text as runs of one style each (neighbours of the same style
// are joined). Never fails: what cannot be read is passed over.
std::vector<CLRTFRun> CLReadRTF(std::string_view document);

// The runs as Pango markup (for printing).
std::string CLRTFRunsAsMarkup(const std::vector<CLRTFRun>& runs);
