// The caller's side of a conversion job: one option, the two derived texts and the four
// hooks. The command-line converter, the dialog program and the tests each supply one.
#pragma once

#include <string>

namespace tarnwick {

class JobHost {
public:
    virtual ~JobHost() = default;

    // Whether the Visual LISP names count as keywords.
    virtual bool IncludeVisualLisp() const = 0;
    // Receive the derived page name and page path; the caller reads them afterwards.
    virtual std::string& DerivedName() = 0;
    virtual std::string& DerivedOutputPath() = 0;

    virtual void ProgressReset() = 0;
    virtual void ProgressStep() = 0;
    virtual void StatusText(const std::string& text) = 0;
    // Shows a message to the user and returns when it has been seen.
    virtual void UserMessage(const std::string& text) = 0;
};

}  // namespace tarnwick
