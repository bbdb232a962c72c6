// The converter's file handling: the two opens with their failure messages, and the close.
#include "html_converter.hpp"

#include "tarnwick/job_texts.hpp"

namespace tarnwick {

bool CHtmlConverter::OpenFiles(JobHost& host) {
    if (!m_fileIn.Open(m_strInputPath)) {
        m_fileError = FileErrorRecord{FileError::Cause::Generic, m_fileIn.OpenError(), m_strInputPath};
        host.UserMessage(kUnableToOpenInputFile);
        return false;
    }
    // The page is never the source: opening it refuses the source's own file.
    if (!m_fileOut.Open(m_strOutputPath, m_fileIn.Identity())) {
        m_fileError = FileErrorRecord{FileError::Cause::Generic, m_fileOut.OpenError(), m_strOutputPath};
        host.UserMessage(kUnableToOpenOutputFile);
        return false;
    }
    return true;
}

void CHtmlConverter::CloseFiles() {
    // A source cut short while it was read fails the job: the page keeps its old text.
    m_fileIn.CheckWhole();
    m_fileIn.Close();
    m_fileOut.Close();
}

void CHtmlConverter::AddLispKeywords() { m_keywords.Append(KeywordList::Lisp); }

void CHtmlConverter::AddVisualLispKeywords() { m_keywords.Append(KeywordList::VisualLisp); }

}  // namespace tarnwick
