// Loading views of the logged-in session: the session as the view
// definitions see it (defines, development mode, permissions, language)
// and the metadata catalog of its cache database (or of the database when
// it has none), kept for the life of the loaded views.
#pragma once

#include <memory>
#include <string>

#include "platform/views/def.hpp"

namespace vor {

class TcBaseSession;
class TcVariables;

class TcSessionViewLoader {
public:
    explicit TcSessionViewLoader(TcBaseSession& aSession);
    ~TcSessionViewLoader();
    TcSessionViewLoader(const TcSessionViewLoader&) = delete;
    TcSessionViewLoader& operator=(const TcSessionViewLoader&) = delete;

    //! The view of that type ("FORM", "WIZA", "STAT") and identifier, parsed
    //! against the session's metadata; null when there is none.
    std::unique_ptr<TcViewDef> Load(const std::string& aViewType, const std::string& aIdentifier,
                                    const TcVariables* aVariables);
    //! A view script of the program's own (never outside input) parsed
    //! against the session's metadata under that identifier; a script error
    //! is a developer error.
    std::unique_ptr<TcViewDef> Parse(const std::string& aScript, const std::string& aIdentifier);
    //! A stored view's script parsed as saving it does (no permission
    //! check): a script error is a developer error.
    std::unique_ptr<TcViewDef> ParseView(const std::string& aScript, const std::string& aName,
                                         const std::string& aIdentifier, int aViewID);
    //! The session as the definitions see it (for the new-script templates).
    IViewSession& ViewSession();

private:
    void Prepare();

    TcBaseSession& fSession;
    std::unique_ptr<IViewSession> fViewSession;
    std::unique_ptr<IViewCatalog> fCatalog;
};

} // namespace vor
