// The reader of our RTF documents: styles, characters, skipped groups, and
// documents that are damaged or not RTF at all.
#include "shell/CLRTFReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace {

CLRTFRun run(std::string text, bool bold = false, bool italic = false, bool underline = false, double size = 12) {
  CLRTFRun r;
  r.text = std::move(text);
  r.bold = bold;
  r.italic = italic;
  r.underline = underline;
  r.pointSize = size;
  return r;
}

std::string plainText(const std::vector<CLRTFRun>& runs) {
  std::string text;
  for (const auto& r : runs) text += r.text;
  return text;
}

TEST(RTFReader, StylesAndParagraphs) {
  struct Case {
    const char* name;
    const char* rtf;
    std::vector<CLRTFRun> runs;
  };
  const Case cases[] = {
      {"bold group and paragraphs", R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}}\f0\fs24 {\b Title}\par Body\par})",
       {run("Title", true), run("\nBody\n")}},
      {"on and off words", R"({\rtf1 a\b b\b0 c\i d\i0\ul e\ulnone f})",
       {run("a"), run("b", true), run("c"), run("d", false, true), run("e", false, false, true), run("f")}},
      {"sizes in half points, plain resets", R"({\rtf1\fs28\b big\plain  normal})",
       {run("big", true, false, false, 14), run(" normal")}},
      {"line breaks and tabs", R"({\rtf1 one\line two\tab three\
four})",
       {run("one\ntwo\tthree\nfour")}},
      {"escapes", R"({\rtf1 \{braces\} and \\ back})", {run("{braces} and \\ back")}},
      {"skipped destinations", R"({\rtf1{\colortbl;\red0\green0\blue0;}{\*\generator Writer;}{\info{\title T}}text})",
       {run("text")}},
      {"source line breaks are not text", "{\\rtf1 joined\r\nwords}", {run("joinedwords")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CLReadRTF(c.rtf), c.runs);
  }
}

TEST(RTFReader, Characters) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      {R"({\rtf1 \'93quoted\'94 caf\'e9})", "\u201cquoted\u201d caf\u00e9"},
      {R"({\rtf1 \u8364? euro})", "\u20ac euro"},
      {R"({\rtf1 \uc2\u955\'3f\'3f lambda})", "\u03bb lambda"},
      {R"({\rtf1 \u-3913? neg})", "\uf0b7 neg"},
      {R"({\rtf1 a\~b\_c\-d})", "a\u00a0b\u2011cd"},
      {R"({\rtf1 \u0?zero})", "\ufffdzero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(plainText(CLReadRTF(c.rtf)), c.text);
  }
}

TEST(RTFReader, DamagedAndForeignDocuments) {
  struct Case {
    const char* name;
    std::string doc;
    std::string text;
  };
  const Case cases[] = {
      {"not RTF", "Just some text.\n", "Just some text.\n"},
      {"not RTF and not UTF-8", "caf\xe9", "caf\ufffd"},
      {"empty", "", ""},
      {"unbalanced open", R"({\rtf1 {\b open)", "open"},
      {"unbalanced close", R"({\rtf1 a}}}b)", "ab"},
      {"cut in a control word", "{\\rtf1 text\\", "text"},
      {"cut in a hex byte", "{\\rtf1 text\\'9", "text9"},
      {"huge parameter", R"({\rtf1\fs99999999999999 x\u99999999999? y})", "x\ufffd y"},
      {"control characters", std::string("{\\rtf1 a\x01\x7f" "b}"), "a\x7f" "b"},
      {"deep nesting", "{\\rtf1 " + std::string(500, '{') + "deep" + std::string(500, '}') + " after}", "deep after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plainText(CLReadRTF(c.doc)), c.text);
  }
}

TEST(RTFReader, TheBundledDocumentsReadAsText) {
  for (const char* name : {"EULA.rtf", "Please don't move these files.rtf"}) {
    SCOPED_TRACE(name);
    std::ifstream in(testsupport::sourceDir() + "/resources/files/" + name);
    std::stringstream doc;
    doc << in.rdbuf();
    auto runs = CLReadRTF(doc.str());
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs[0].bold);
    std::string text = plainText(runs);
    EXPECT_EQ(text.find('\\'), std::string::npos);
    EXPECT_EQ(text.find('{'), std::string::npos);
    EXPECT_EQ(text.find("Helvetica"), std::string::npos);
  }
}

TEST(RTFReader, MarkupEscapesTheText) {
  EXPECT_EQ(CLRTFRunsAsMarkup({run("a<b>&", true, true, true, 10)}),
            "<span size=\"10240\" weight=\"bold\" style=\"italic\" underline=\"single\">a&lt;b&gt;&amp;</span>");
}

}  // namespace
