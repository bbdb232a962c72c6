// The page frame around the body: head with the TITLE, the BODY tag with its optional
// BACKGROUND, the heading block with the "Last Modified" script, and the closing tags.
// The three path values are written with the four entities, so that no file name can
// add markup or script to the page.
#include "byte_text.hpp"
#include "html_converter.hpp"

namespace tarnwick {

void CHtmlConverter::WriteHead() {
    m_fileOut.Write("<HTML>\n");
    m_fileOut.Write("<HEAD>\n");
    std::string title = "<TITLE>";
    AppendEntities(title, m_strInputPath);
    title += "</TITLE>\n";
    m_fileOut.Write(title);
    m_fileOut.Write("</HEAD>\n");
    m_fileOut.Write("<BODY ");
}

void CHtmlConverter::FinishBodyTag() {
    if (m_strBackground.empty()) {
        m_fileOut.Write(">\n");
        return;
    }
    std::string attribute = "BACKGROUND=\"";
    AppendEntities(attribute, m_strBackground);
    attribute += "\">\n";
    m_fileOut.Write(attribute);
}

void CHtmlConverter::WriteHeading() {
    std::string heading = "<CENTER><H1>";
    AppendEntities(heading, m_strTitle);
    heading +=
        "</H1></CENTER>\n"
        "<SCRIPT LANGUAGE=\"JavaScript\">\n"
        "<!--  Hide script contents from old browsers\n"
        "document.write(\"Last Modified: \" + document.lastModified)\n"
        "// End hiding of contents from old browsers  -->\n"
        "</SCRIPT>\n"
        "<HR SIZE=5>\n"
        "<PRE>\n";
    m_fileOut.Write(heading);
}

void CHtmlConverter::WriteTail() {
    m_fileOut.Write("</PRE>");
    m_fileOut.Write("</BODY>");
    m_fileOut.Write("</HTML>");
}

}  // namespace tarnwick
