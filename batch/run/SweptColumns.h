#pragma once
// The columns of the settings a sweep runs over, written before the chance in
// the table, the summary and the statistics (width,height for the size,
// then minnows_to_live, then sharks_to_eat, each only when it is swept), and
// the words that name them in the line before a final sea ("size 50x80
// minnows-to-live 2 sharks-to-eat 4 "): for each of the sea's rows of the
// settings table (SettingTable.h) that is swept, in the table's order. A
// sweep that runs over none of them writes its files as a sweep of the
// window's sea always has.

#include "batch/run/RunSetting.h"
#include "batch/run/SettingTable.h"

#include <string>
#include <string_view>
#include <utility>

// "width,height,minnows_to_live," for the swept settings, in that order.
std::string SweptColumnNames(SweptSettings swept);

// The header `header` (of FileHeaders.h) with the swept settings' columns
// before it.
std::string HeaderWith(SweptSettings swept, std::string_view header);

// The first line of a file split into the swept settings its columns name
// and the rest of the line after them; the rest is the header of a sweep
// that runs over none.
std::pair<SweptSettings, std::string_view> SplitHeader(std::string_view line);

// Writes "W,H,A,B," for the swept settings at `at`; returns the end. At most
// MostSweptValueChars are written.
char* PutSweptValues(char* at, SweptSettings swept, const RunSetting& setting);
constexpr int MostSweptValueChars = static_cast<int>(MostSettingRows) * (MostValueChars + 1);

// Reads the values that PutSweptValues writes at `at`, which moves past them,
// into `setting` (the rest of it is left as it is); false when they are not
// there or out of range.
bool TakeSweptValues(const char*& at, const char* end, SweptSettings swept, RunSetting& setting);

// "size 50x80 minnows-to-live 2 sharks-to-eat 4 " for the swept settings.
std::string SweptWords(SweptSettings swept, const RunSetting& setting);

// Reads the words that SweptWords writes at `at`, which moves past them:
// whichever are there, into `setting` and `found`; false when one is cut
// short or out of range.
bool TakeSweptWords(const char*& at, const char* end, SweptSettings& found, RunSetting& setting);

// "size 50x80, minnows-to-live 2": the swept settings of a run, for a
// message; empty when none is swept.
std::string SweptSettingName(SweptSettings swept, const RunSetting& setting);
