// The fixture of the web application tests: the order application of
// webapp_app.hpp for each test; a request is a connection without page
// engine carrying the posted fields.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "web/app/webapp_app.hpp"
#include "web/web_connection.hpp"

namespace vor::test {

class WebAppFixture : public ::testing::Test {
protected:
    void SetUp() override { App = std::make_unique<TWebOrderApp>(); }
    void TearDown() override { App.reset(); }
    std::unique_ptr<TcBaseWebSession> Login() { return App->Login(); }
    PlatformDatabase& Database() { return App->Database; }
    //! The page's Content tag.
    static std::string Content(TcwiScreen& aScreen) {
        std::string html;
        aScreen.GenerateContent(nullptr, "Content", html);
        return html;
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        auto db = App->Database.Connect();
        std::vector<std::string> rows = QueryRows(*db, aSQL);
        db->Transaction().Commit();
        return rows;
    }
    //! A request without page engine; a post when aFields is given.
    struct TRequest {
        TcWebConnection Connection{nullptr, nullptr};
        explicit TRequest(std::vector<std::pair<std::string, std::string>> aFields = {}, bool aPost = true) {
            Connection.fFormSubmitted = aPost;
            for (const auto& [name, value] : aFields)
                Connection.fParams.AddOrUpdate(name, value);
        }
    };

    std::unique_ptr<TWebOrderApp> App;
};

//! The HTML with every web identifier (and the form token) replaced by "#1", "#2", ... in order of
//! appearance.
inline std::string MaskIdentifiers(const std::string& aHTML) {
    static const std::regex id("[0-9a-f]{32}");
    std::vector<std::string> seen;
    std::string out;
    auto begin = std::sregex_iterator(aHTML.begin(), aHTML.end(), id);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::string found = it->str();
        auto at = std::find(seen.begin(), seen.end(), found);
        if (at == seen.end()) at = seen.insert(seen.end(), found);
        out += aHTML.substr(last, static_cast<size_t>(it->position()) - last) + "#" +
               std::to_string(at - seen.begin() + 1);
        last = static_cast<size_t>(it->position() + it->length());
    }
    return out + aHTML.substr(last);
}

} // namespace vor::test
