// The session the platform benchmarks work in: the first user of a fixture
// database logged in with the application role, through a project ini
// beside the database.
#pragma once

#include <memory>
#include <string>

#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/session/base_session.hpp"

namespace vor::bench {

inline std::unique_ptr<TcBaseSession> LoginBenchSession(const test::PlatformDatabase& aDatabase) {
    const std::string ini = aDatabase.Folder() + "/project.ini";
    SaveStringAsUTF8("[Database]\nMain=" + aDatabase.Path() + "\n", ini, false);
    std::unique_ptr<TcBaseSession> session = TcBaseSession::Create();
    session->SetIniFileName(ini);
    session->LoadIniSettings();
    session->Login(test::kFirstUserName, "bench", "Application");
    return session;
}

} // namespace vor::bench
