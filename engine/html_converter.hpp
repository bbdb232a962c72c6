// CHtmlConverter: everything one page needs, from the open of its two files to their
// close. The phases run in the order the job gives; each takes its inputs from members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_error_record.hpp"
#include "tarnwick/files/file_layer.hpp"
#include "tarnwick/job_host.hpp"
#include "keyword_table.hpp"

namespace tarnwick {

class CHtmlConverter {
public:
    CHtmlConverter() = default;
    CHtmlConverter(const CHtmlConverter&) = delete;
    CHtmlConverter& operator=(const CHtmlConverter&) = delete;
    virtual ~CHtmlConverter() = default;

    std::string m_strTitle;       // name part of the source path: the page heading
    std::string m_strOutputPath;  // full path of the page

    // Scanner state: cleared by ConvertBody before it reads any, then carried from
    // one line to the next. A comment and a word end with their line, so four flags are
    // always clear between lines; they stay as members of the published layout.
    std::int32_t m_bInString;
    std::int32_t m_bInComment;    // always clear between lines
    std::int32_t m_bCommentOpen;  // always clear between lines
    std::int32_t m_bInNumber;
    std::int32_t m_bEscaped;
    std::int32_t m_bStringStart;  // always clear between lines
    std::int32_t m_bInWord;       // always clear between lines

    std::string m_strInputPath;  // the source path as the job received it: the page TITLE
    InputFile m_fileIn;
    PageFile m_fileOut;
    FileErrorRecord m_fileError;  // filled by a failed open
    std::string m_strBackground;  // name part of the background image path, or empty
    KeywordTable m_keywords;
    std::size_t m_nSourceBytes = 0;  // set by ConvertBody: the bytes read from the source
    std::size_t m_nTextBytes = 0;    // set by ConvertText: the bytes before the first NUL

    // Opens the source, then the page. On failure, one user message and false.
    bool OpenFiles(JobHost& host);
    void CloseFiles();

    // Keyword table (filled once, before the page's first byte).
    void AddLispKeywords();
    void AddVisualLispKeywords();

    // Page frame.
    void WriteHead();
    void FinishBodyTag();
    void WriteHeading();
    void WriteTail();

    // Body: the whole source, line by line.
    void ConvertBody();
    // The same conversion over a text already in memory.
    void ConvertText(std::string_view text);
    // The lines of `text` from `pos`, a line start, to its end, from the scanner state in
    // the members (which then hold the state at the text's end).
    void ConvertFrom(std::string_view text, std::size_t pos);

    // Word markup and tag builders.
    static std::string FontOpenTag(std::string color);
    static std::string FontCloseTag();
    static std::int32_t IsKeyword(const KeywordTable& keywords, std::string_view word);
    // Appends the markup of the finished word to `out` and clears the in-word flag.
    static void MarkupWord(std::string_view word, std::int32_t& inWord, const KeywordTable& keywords,
                           std::string& out);
};

}  // namespace tarnwick
