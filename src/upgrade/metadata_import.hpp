// The metadata import: four converter plug-ins that carry an application's
// screens and their categories (`Component`), configuration items (`Config`),
// lookups (`Lookup`) and search filters (`Filter`) in converter XML. Each
// element inserts or updates its item by identifier, or deletes it when its
// `Action` is "DELETE". Every value reaches the database as a parameter.
#pragma once

#include <memory>
#include <string>

#include "upgrade/db_converter.hpp"

namespace vor {

class TcConverterOrvComponent final : public TcDBConverterPlugin {
public:
    std::string Name() const override { return "Component"; }
    void Execute(const TcXMLNode& aNode) override;
};

class TcConverterOrvConfig final : public TcDBConverterPlugin {
public:
    std::string Name() const override { return "Config"; }
    void Execute(const TcXMLNode& aNode) override;
};

class TcConverterOrvLookup final : public TcDBConverterPlugin {
public:
    std::string Name() const override { return "Lookup"; }
    void Execute(const TcXMLNode& aNode) override;
};

class TcConverterOrvFilter final : public TcDBConverterPlugin {
public:
    std::string Name() const override { return "Filter"; }
    void Execute(const TcXMLNode& aNode) override;
};

//! Decodes Base64 text (line breaks and blanks between the groups allowed);
//! raises a user error for any other character.
std::string DecodeBase64(const std::string& aText);

} // namespace vor
