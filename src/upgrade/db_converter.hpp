// The XML database converter: runs a converter document against a source and
// a destination transaction. A document's root is its first element "Data";
// its children run SQL scripts, copy tables from the source into the
// destination (renaming, leaving out and adding fields, recoding key values
// and mapping domain values, optionally through small scripts: a table's
// BeforePost and AfterPost, a domain's NewValue), ask optional questions and
// hand the elements it does not know itself to registered plug-ins; it also
// removes tables and procedures of the destination with what depends on them.
//
// Data values never enter the generated statements as text: every copied or
// default value is a parameter.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/xml_node.hpp"
#include "db/transaction.hpp"

namespace vor {

class TcDBConverter_IB;
class TcDatabase;
class TcQuery;
class TcScript;

//! A handler of one element name of converter documents.
class TcDBConverterPlugin {
public:
    virtual ~TcDBConverterPlugin() = default;
    //! Prepares the plug-in's statements on the converter's destination.
    virtual void InitPlugin() {}
    //! Frees what `InitPlugin` prepared.
    virtual void DonePlugin() {}
    virtual std::string Name() const = 0;
    virtual void Execute(const TcXMLNode& aNode) = 0;

    TcDBConverter_IB& Converter() const { return *fConverter; }

private:
    friend class TcDBConverter_IB;
    TcDBConverter_IB* fConverter = nullptr;
};

class TcDBConverter_IB {
public:
    using TTextEvent = std::function<void(const std::string& aText)>;

    //! With persistent recoding the recoded keys are also kept in the
    //! destination table Con$ID, and those already there are read first.
    TcDBConverter_IB(TcTransaction* aSrc, TcTransaction* aDst, bool aPersistentRecoding);
    ~TcDBConverter_IB();
    TcDBConverter_IB(const TcDBConverter_IB&) = delete;
    TcDBConverter_IB& operator=(const TcDBConverter_IB&) = delete;

    //! Appends a plug-in; the converter owns it.
    void AddPlugin(std::unique_ptr<TcDBConverterPlugin> aPlugin);

    void ExecXMLScript(const std::string& aScript);
    void ExecXMLFile(const std::string& aFileName);

    //! Drops a destination table with what depends on it: the foreign keys
    //! of other tables that reference it, its views, triggers and procedures,
    //! then the table, and the domains of its fields and the generators of
    //! its triggers that nothing uses any more. Every statement fires `OnSQL`
    //! and is committed (retaining); a failure stops the removal and fires
    //! `OnError` with "Error while removing table %s: %s", nothing is raised.
    void RemoveTable(const std::string& aTablename);
    void RemoveTables(const std::vector<std::string>& aTablenames);
    //! Drops a destination procedure with the procedures, views and triggers
    //! that depend on it; failures as with `RemoveTable`.
    void RemoveProcedure(const std::string& aProcedurename);

    //! Fires `OnError` and counts one record.
    void DisplayError(const std::string& aStr);

    //! The source or destination as a database: its default transaction,
    //! started when it is not active; null clears it. A new destination
    //! prepares the plug-ins again on it.
    void SetSrcDB(TcDatabase* aDB);
    void SetDstDB(TcDatabase* aDB);

    TcTransaction* Src() const noexcept { return fSrc; }
    TcTransaction* Dst() const noexcept { return fDst; }
    int32_t RecNo() const noexcept { return fRecNo; }
    int32_t TotalRecNo() const noexcept { return fTotalRecNo; }

    //! The new ID of an old key value of a domain; raises "Unfetchable id: %s".
    int64_t GetID(const std::string& aName, const std::string& aOldValue) const;
    void StoreID(const std::string& aName, const std::string& aOldValue, int64_t aNewID);

    TTextEvent OnUpdateFase;
    std::function<void(TcDBConverter_IB& aSender)> OnUpdateProgress;
    TTextEvent OnError;
    TTextEvent OnSQL;
    TTextEvent OnExec;
    TTextEvent OnAssignSrcDB;
    TTextEvent OnAssignDstDb;
    //! Asked by an `Optional` element; without a handler the answer is No.
    std::function<bool(const std::string& aQuestion)> OnQuestion;

    struct Domain;
    struct Field;
    struct Table;

private:
    using TDomains = std::map<std::string, std::unique_ptr<Domain>>;

    void ExecXMLDocument(const TcXMLNode& aDocument);
    void ExecXMLNode(const TcXMLNode& aNode, TDomains& aDomains);
    void ExecSQLScript(TcTransaction& aTransaction, const std::string& aScript);
    void AddDomain(const TcXMLNode& aNode, TDomains& aDomains);
    void ConvertTable(const TcXMLNode& aNode, TDomains& aDomains);
    void PrepareTable(Table& aTable, const TcXMLNode& aNode, TDomains& aDomains);
    void CopyTable(Table& aTable);
    std::string ConvertValue(Domain& aDomain, const Field& aField, const std::string& aValue, bool aIsKey);
    //! A compiled table script (aTableScript: with qSrc, qDst, GetID and
    //! StoreID) or domain script, its Dst and Src bound.
    std::unique_ptr<TcScript> NewScript(const std::string& aText, bool aTableScript);
    void CountRecord();
    void RemoveSQL(const std::string& aStatement);
    //! Drops the views, triggers and procedures that depend on an object of
    //! dependency kind aKind (0 a table, 5 a procedure); others are reported.
    void RemoveDependants(const std::string& aName, int aKind, const std::string& aWhat);
    void DoRemoveProcedure(const std::string& aName);
    void StartPhase(const std::string& aText);
    void InitPlugins();
    void DonePlugins() noexcept;

    TcTransaction* fSrc;
    TcTransaction* fDst;
    bool fPersistentRecoding;
    int32_t fRecNo = 0, fTotalRecNo = 0;
    std::map<std::string, int64_t> fRecodedIDs;
    std::vector<std::unique_ptr<TcDBConverterPlugin>> fPlugins;
    bool fInitPluginsCalled = false;
};

//! The first element named aName (case ignored) of aNode or below, depth first.
const TcXMLNode* FindXMLNode(const TcXMLNode& aNode, std::string_view aName);
//! The whole text of an element: its text parts in document order.
std::string XMLNodeText(const TcXMLNode& aNode);
//! An attribute of an element, empty when absent.
std::string XMLAttribute(const TcXMLNode& aNode, std::string_view aName);

} // namespace vor
