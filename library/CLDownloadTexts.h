// The texts a download shows beside its progress bar: its sizes, the time it
// has left, the progress line for its state, and the sidebar's count of
// downloads. The downloads list and the game manager's download operation
// both build theirs here, so the two say the same thing in the same words.
//
// Every wording is a key of the main string table; a format is looked up
// first and filled afterwards, so a translation may move the arguments but
// never sees them.
#pragma once

#include <cstdint>
#include <string>

namespace CLDownloadTexts {

// A byte count: above 1,048,576 in megabytes ("%.2f MB"), above 1024 in
// kilobytes ("%.2f KB"), else in bytes ("%d bytes").
std::string receivedStringWithBytes(int64_t bytes);
// The same for an expected size, except that a size below zero (the server
// gave no length) is "0".
std::string expectedStringWithBytes(int64_t bytes);

// The time left for `seconds` at a known speed, in five ranges from "less
// than 1 minute remaining" to "%.1f hours remaining".
std::string remainingTimeText(double seconds);
// The time left for the bytes still to come at `bytesPerSecond`; "unknown"
// when the speed is not above 0.
std::string remainingTimeText(int64_t expectedBytes, int64_t receivedBytes, double bytesPerSecond);

// What a download is doing, as far as its progress line tells it.
enum class State { Downloading, Verifying, Failed, Paused, Other };

struct Progress {
  State state = State::Other;
  // The product's details have arrived (a download without them is "Unknown").
  bool hasRecord = false;
  // Downloading, but no connection has answered yet.
  bool isConnecting = false;
  int64_t receivedBytes = 0;
  // 0 before the size is known, -1 while the server has given no length.
  int64_t expectedBytes = 0;
  double bytesPerSecond = 0;
};

// The first that applies: "Contacting Server. Please wait..." while
// connecting, else "%@ of %@ downloaded - %@" with the time left, while
// downloading; "Validating"; "Failed"; "Paused"; "Unknown" without a record;
// "Queued" before any byte; otherwise "%@ of %@ downloaded".
std::string progressText(const Progress& progress);

// "1 download remaining..." for one row or none, else "%d downloads remaining...".
std::string downloadsRemainingText(int64_t rows);

}  // namespace CLDownloadTexts
