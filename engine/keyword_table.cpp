// The keyword table: the entries of the lists loaded.
#include "keyword_table.hpp"

#include "tarnwick/keyword_lists.hpp"

namespace tarnwick {

void KeywordTable::Append(KeywordList list) {
    if (list == KeywordList::Lisp) {
        m_entries.insert(m_entries.end(), kLispKeywords.begin(), kLispKeywords.end());
    } else {
        m_entries.insert(m_entries.end(), kVisualLispKeywords.begin(), kVisualLispKeywords.end());
    }
    m_index = &keywords::KeywordIndex::Get();
    m_loaded |= static_cast<unsigned>(list);
}

}  // namespace tarnwick
