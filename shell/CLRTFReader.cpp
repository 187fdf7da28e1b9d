#include "shell/CLRTFReader.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace {

// Characters 0x80-0x9F of code page 1252; the rest of its upper half is Latin-1.
constexpr std::array<char32_t, 32> kCP1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Deeper nesting than this is read as if it were flat; no document of ours nests
// more than a few groups.
constexpr size_t kMaxDepth = 64;

void appendUTF8(std::string& out, char32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  char buf[6];
  int n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
  out.append(buf, static_cast<size_t>(n));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct State {
  CLRTFRun style;
  bool skip = false;     // inside a destination that holds no text
  int unicodeSkip = 1;   // \ucN: characters that follow \u as its stand-in
};

class Reader {
 public:
  explicit Reader(std::string_view doc) : doc_(doc) {}

  std::vector<CLRTFRun> read() {
    states_.push_back(State{});
    while (pos_ < doc_.size()) {
      char c = doc_[pos_++];
      switch (c) {
        case '{':
          if (states_.size() < kMaxDepth) states_.push_back(states_.back());
          else ++flattened_;
          break;
        case '}':
          if (flattened_ > 0) --flattened_;
          else if (states_.size() > 1) states_.pop_back();
          break;
        case '\\':
          controlSymbolOrWord();
          break;
        case '\r':
        case '\n':
          break;
        default:
          emitByte(static_cast<unsigned char>(c));
      }
    }
    return std::move(runs_);
  }

 private:
  State& state() { return states_.back(); }

  void emit(const std::string& text) {
    if (state().skip || text.empty()) return;
    if (!runs_.empty() && runs_.back().sameStyle(state().style)) {
      runs_.back().text += text;
      return;
    }
    CLRTFRun run = state().style;
    run.text = text;
    runs_.push_back(std::move(run));
  }

  void emitChar(char32_t c) {
    std::string s;
    appendUTF8(s, c);
    emit(s);
  }

  // A byte of the document's code page.
  void emitByte(unsigned char b) {
    // Control characters other than the tab carry no text in a document.
    if (b < 0x20 && b != '\t') return;
    if (b < 0x80) emit(std::string(1, static_cast<char>(b)));
    else if (b < 0xA0) emitChar(kCP1252High[b - 0x80]);
    else emitChar(b);
  }

  // Skips the stand-in characters that follow a \u character: plain
  // characters, "\'hh" bytes and control words or symbols count one each.
  void skipStandIns(int count) {
    auto isAlpha = [&](size_t i) { return i < doc_.size() && std::isalpha(static_cast<unsigned char>(doc_[i])); };
    auto isDigit = [&](size_t i) { return i < doc_.size() && std::isdigit(static_cast<unsigned char>(doc_[i])); };
    while (count > 0 && pos_ < doc_.size()) {
      char c = doc_[pos_];
      if (c == '{' || c == '}') return;
      if (c == '\r' || c == '\n') {
        ++pos_;
        continue;
      }
      if (c != '\\') {
        ++pos_;
      } else if (pos_ + 1 < doc_.size() && doc_[pos_ + 1] == '\'') {
        pos_ = std::min(pos_ + 4, doc_.size());
      } else if (isAlpha(pos_ + 1)) {
        ++pos_;
        while (isAlpha(pos_)) ++pos_;
        if (pos_ < doc_.size() && doc_[pos_] == '-' && isDigit(pos_ + 1)) ++pos_;
        while (isDigit(pos_)) ++pos_;
        if (pos_ < doc_.size() && doc_[pos_] == ' ') ++pos_;
      } else {
        pos_ = std::min(pos_ + 2, doc_.size());
      }
      --count;
    }
  }

  void controlSymbolOrWord() {
    if (pos_ >= doc_.size()) return;
    char c = doc_[pos_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      switch (c) {
        case '\\':
        case '{':
        case '}':
          emit(std::string(1, c));
          break;
        case '~':
          emitChar(0x00A0);
          break;
        case '_':
          emitChar(0x2011);
          break;
        case '*':
          state().skip = true;
          break;
        case '\'': {
          int hi = pos_ < doc_.size() ? hexDigit(doc_[pos_]) : -1;
          int lo = pos_ + 1 < doc_.size() ? hexDigit(doc_[pos_ + 1]) : -1;
          if (hi >= 0 && lo >= 0) {
            pos_ += 2;
            emitByte(static_cast<unsigned char>(hi * 16 + lo));
          }
          break;
        }
        case '\r':
        case '\n':
          emit("\n");
          break;
        default:
          break;  // "\-" (optional hyphen) and the like show nothing
      }
      return;
    }
    size_t start = pos_;
    while (pos_ < doc_.size() && std::isalpha(static_cast<unsigned char>(doc_[pos_])) && pos_ - start < 32) ++pos_;
    std::string_view word = doc_.substr(start, pos_ - start);
    bool hasParam = false;
    bool negative = false;
    int64_t param = 0;
    if (pos_ < doc_.size() && doc_[pos_] == '-' && pos_ + 1 < doc_.size() &&
        std::isdigit(static_cast<unsigned char>(doc_[pos_ + 1]))) {
      negative = true;
      ++pos_;
    }
    while (pos_ < doc_.size() && std::isdigit(static_cast<unsigned char>(doc_[pos_]))) {
      hasParam = true;
      if (param < 100000000) param = param * 10 + (doc_[pos_] - '0');
      ++pos_;
    }
    if (negative) param = -param;
    if (pos_ < doc_.size() && doc_[pos_] == ' ') ++pos_;
    controlWord(word, hasParam, param);
  }

  void controlWord(std::string_view word, bool hasParam, int64_t param) {
    CLRTFRun& style = state().style;
    bool on = !hasParam || param != 0;
    if (word == "par" || word == "line") {
      emit("\n");
    } else if (word == "tab") {
      emit("\t");
    } else if (word == "b") {
      style.bold = on;
    } else if (word == "i") {
      style.italic = on;
    } else if (word == "ul") {
      style.underline = on;
    } else if (word == "ulnone") {
      style.underline = false;
    } else if (word == "fs") {
      if (hasParam && param > 0 && param <= 2000) style.pointSize = static_cast<double>(param) / 2;
    } else if (word == "plain") {
      style = CLRTFRun{};
    } else if (word == "uc") {
      if (hasParam && param >= 0 && param <= 16) state().unicodeSkip = static_cast<int>(param);
    } else if (word == "u") {
      if (hasParam) {
        // Negative values stand for the upper half of the 16-bit range.
        char32_t c = static_cast<char32_t>(param < 0 ? param + 65536 : param);
        emitChar(c);
        skipStandIns(state().unicodeSkip);
      }
    } else if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
               word == "pict" || word == "header" || word == "footer" || word == "expandedcolortbl") {
      state().skip = true;
    }
  }

  std::string_view doc_;
  size_t pos_ = 0;
  size_t flattened_ = 0;
  std::vector<State> states_;
  std::vector<CLRTFRun> runs_;
};

}  // namespace

std::vector<CLRTFRun> CLReadRTF(std::string_view document) {
  if (!document.starts_with("{\\rtf")) {
    if (document.empty()) return {};
    CLRTFRun plain;
    plain.text = std::string(document);
    if (!g_utf8_validate(plain.text.data(), static_cast<gssize>(plain.text.size()), nullptr)) {
      gchar* fixed = g_utf8_make_valid(plain.text.data(), static_cast<gssize>(plain.text.size()));
      plain.text = fixed;
      g_free(fixed);
    }
    return {plain};
  }
  return Reader(document).read();
}

std::string CLRTFRunsAsMarkup(const std::vector<CLRTFRun>& runs) {
  std::string markup;
  for (const auto& run : runs) {
    gchar* escaped = g_markup_escape_text(run.text.c_str(), static_cast<gssize>(run.text.size()));
    markup += "<span size=\"" + std::to_string(static_cast<int>(run.pointSize * 1024)) + "\"";
    if (run.bold) markup += " weight=\"bold\"";
    if (run.italic) markup += " style=\"italic\"";
    if (run.underline) markup += " underline=\"single\"";
    markup += ">";
    markup += escaped;
    markup += "</span>";
    g_free(escaped);
  }
  return markup;
}
