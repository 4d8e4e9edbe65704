// The schema picture: an in-memory picture of a Firebird schema (domains,
// tables, columns, indexes and the constructs that depend on them) that
// writes the DDL script changing the real database. Every change operation
// updates the picture and appends its statements, so later operations see
// the schema as it will be once the script has run.
//
// Firebird cannot rename or retype columns, domains and tables in place:
// those changes are rebuilds through temporary copies. Before a construct is
// dropped its dependants (foreign keys, indexes, triggers, procedures, views)
// are dropped for the time being and recreated later, in a fixed order; what
// the picture cannot recreate itself is written as a "** manual **" line.
//
// Ownership: the picture's domain, table, index, other-construct and
// dropped-construct lists and each table's column list own their objects;
// every other list refers. A column is in its table's column lists and in its
// domain's; a column with a foreign key is in its referred column's
// referencing list; an index is in the picture's, its table's and each of its
// columns' index lists; a table's key trigger depends on its key generator
// and on its primary-key column.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.hpp"
#include "core/strings.hpp"
#include "memdb/memdb_types.hpp"
#include "transform/text_builders.hpp"

namespace vor {

class TcTransaction;
class TcfsOtherConstruct;

//! Construct type codes: the catalogue's dependency types, 1000 for a column.
enum : int32_t {
    cfsTable = 0,
    cfsView = 1,
    cfsTrigger = 2,
    cfsProcedure = 5,
    cfsDomain = 9,
    cfsIndex = 10,
    cfsGenerator = 14,
    cfsColumn = 1000,
};

//! A list of constructs sorted by sync identifier (ordinal, case-sensitive);
//! equal keys keep their order of adding. An owning list frees its objects.
template <class T> class TcfsConstructs {
public:
    explicit TcfsConstructs(bool aOwns = false) : fOwns(aOwns) {}
    ~TcfsConstructs() {
        if (fOwns)
            for (T* item : fItems)
                delete item;
    }
    TcfsConstructs(const TcfsConstructs&) = delete;
    TcfsConstructs& operator=(const TcfsConstructs&) = delete;

    int Count() const noexcept { return static_cast<int>(fItems.size()); }
    bool Empty() const noexcept { return fItems.empty(); }
    T* operator[](int aIndex) const { return fItems[static_cast<size_t>(aIndex)]; }
    auto begin() const noexcept { return fItems.begin(); }
    auto end() const noexcept { return fItems.end(); }

    //! The first construct of that sync identifier (binary search), or nullptr.
    T* Find(std::string_view aSyncIdentifier) const {
        auto it = LowerBound(aSyncIdentifier);
        return it != fItems.end() && (*it)->SyncIdentifier == aSyncIdentifier ? *it : nullptr;
    }
    //! The first construct whose current name is aIdentifier (linear), or nullptr.
    T* FindByIdentifier(std::string_view aIdentifier) const {
        for (T* item : fItems)
            if (item->Identifier == aIdentifier) return item;
        return nullptr;
    }
    bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }
    int IndexOf(const T* aItem) const {
        for (auto it = LowerBound(aItem->SyncIdentifier); it != fItems.end(); ++it) {
            if ((*it)->SyncIdentifier != aItem->SyncIdentifier) break;
            if (*it == aItem) return static_cast<int>(it - fItems.begin());
        }
        return -1;
    }
    //! Adds in sort order (after equal keys); an owning list takes the object.
    T* Add(T* aItem) {
        auto it = std::upper_bound(
            fItems.begin(), fItems.end(), aItem->SyncIdentifier,
            [](std::string_view aKey, const T* aOther) { return aKey < aOther->SyncIdentifier; });
        fItems.insert(it, aItem);
        return aItem;
    }
    T* Add(std::unique_ptr<T> aItem) { return Add(aItem.release()); }
    //! Takes the construct out of the list without freeing it.
    void Remove(const T* aItem) {
        const int index = IndexOf(aItem);
        if (index >= 0) fItems.erase(fItems.begin() + index);
    }
    //! Takes the construct out and frees it when the list owns it.
    void Delete(T* aItem) {
        Remove(aItem);
        if (fOwns) delete aItem;
    }
    void UnmarkAll() {
        for (T* item : fItems)
            item->Marked = false;
    }
    //! "TMP$" + the construct's name (31 characters at most), or a new
    //! temporary identifier when a construct of this list has that name.
    std::string GetUniqueIdentifier(const T& aConstruct) const {
        std::string name = LimitIdentifierLength31("TMP$" + aConstruct.Identifier);
        if (FindByIdentifier(name) != nullptr) name = NewTemporaryIdentifier();
        return name;
    }

private:
    static std::string LimitIdentifierLength31(const std::string& aName) { return aName.substr(0, 31); }
    auto LowerBound(std::string_view aKey) const {
        return std::lower_bound(
            fItems.begin(), fItems.end(), aKey,
            [](const T* aOther, std::string_view aValue) { return aOther->SyncIdentifier < aValue; });
    }

    std::vector<T*> fItems;
    bool fOwns;
};

class TcfsConstruct {
public:
    TcfsConstruct(int32_t aType, std::string aSyncIdentifier, std::string aIdentifier)
        : Type(aType), SyncIdentifier(std::move(aSyncIdentifier)), Identifier(std::move(aIdentifier)) {}
    virtual ~TcfsConstruct() = default;
    TcfsConstruct(const TcfsConstruct&) = delete;
    TcfsConstruct& operator=(const TcfsConstruct&) = delete;

    void Mark() noexcept { Marked = true; }

    int32_t Type;
    //! The key of the sorted lists: the catalogue name when loaded, the
    //! model's sync identifier when new; other constructs: type "-" name.
    std::string SyncIdentifier;
    //! The current name.
    std::string Identifier;
    //! The temporary copy's name while the construct is rebuilt.
    std::string TempIdentifier;
    //! Dependants: dropped before this construct changes, recreated after.
    TcfsConstructs<TcfsOtherConstruct> OtherConstructs;
    //! 0: present; above 0: dropped for the time being.
    int32_t Disabled = 0;
    bool Marked = false;
};

class TcfsColumn;
class TcfsIndex;
class TcfsTable;

class TcfsDomain : public TcfsConstruct {
public:
    //! From the catalogue: the type from the catalogue codes, the default
    //! from its source, the values from the validation source.
    TcfsDomain(std::string aSyncIdentifier, int32_t aFieldType, int32_t aLength, int32_t aScale,
               int32_t aPrecision, int32_t aBlobSubtype, const TNullableText& aDefaultClause,
               const TNullableText& aValueRuleSQL, bool aRequired);
    //! From the model: null length or scale give -1; the check is aCheck, or
    //! when that is empty the value rule built from the values.
    TcfsDomain(std::string aSyncIdentifier, std::string aIdentifier, const std::string& aDatatypeStr,
               int32_t aLength, int32_t aScale, const TNullableText& aDefault, bool aRequired,
               const TStringList& aValueRuleValues, const std::string& aCheck = {});

    //! The SQL type, default, NOT NULL (unless suppressed) and value rule.
    std::string GetDatatypeAndConstraints(bool aSuppressNotNull = false) const;
    bool CanBeAutomaticallyConvertedTo(const TcfsDomain& aNewDomain) const;
    //! Domains the database makes itself (RDB$...) are never dropped.
    bool DomainMaintainedByDatabase() const { return StartsStr("RDB$", Identifier); }
    //! The same type, length, scale, NOT NULL, default and value rule.
    bool SameDefinition(const TcfsDomain& aOther) const;

    TLogicalDatatype Datatype;
    std::string DatatypeStr;
    int32_t Length = -1;
    int32_t Scale = -1;
    bool DeleteMark = false;
    TNullableText DefaultValue;
    std::string ValueRuleSQL;
    TStringList ValueRuleValues;
    bool Required = false;
    TcfsConstructs<TcfsColumn> Columns;
};

class TcfsOtherConstruct : public TcfsConstruct {
public:
    //! aSortIdentifier is type "-" name; aName the construct's name.
    TcfsOtherConstruct(int32_t aType, std::string aSortIdentifier, std::string aName)
        : TcfsConstruct(aType, std::move(aSortIdentifier), std::move(aName)) {}
    //! The table whose key generator or key trigger this is; nullptr else.
    TcfsTable* Table = nullptr;
};

class TcfsTable : public TcfsConstruct {
public:
    TcfsTable(std::string aSyncIdentifier, std::string aIdentifier, bool aGeneratorExists,
              bool aTriggerExists, std::string aTriggerSQL);

    //! "G" + the name, upper case, cut to the 31 characters of a Firebird name.
    std::string GeneratorIdentifier() const { return UpperCase("G" + Identifier).substr(0, 31); }
    //! "TG" + the name, upper case, cut to 31 characters.
    std::string TriggerIdentifier() const { return UpperCase("TG" + Identifier).substr(0, 31); }
    //! The body of the key trigger the system writes.
    std::string TriggerSQL() const;
    //! With aOverrideExisting the key has this one column; otherwise the
    //! count grows and a second column leaves no single key column.
    void SetPrimaryKeyColumnIdentifier(const std::string& aColumnIdentifier, bool aOverrideExisting);
    bool HasValidGenerator() const;
    bool HasPartsOfGenerator() const { return GeneratorExists || TriggerExists; }
    //! Empty, or the message that the key trigger was not written by the system.
    std::string ValidateTrigger() const;
    TcfsColumn* PrimaryKeyColumn() const;

    bool GeneratorExists;
    TcfsOtherConstruct* Generator = nullptr;
    int64_t LastGeneratorValue = 0;
    bool TriggerExists;
    std::string ExistingTriggerSQL;
    TcfsOtherConstruct* Trigger = nullptr;
    std::string PrimaryKeyColumnIdentifier;
    int32_t NrOfColumnsInPrimaryKey = 0;
    TcfsConstructs<TcfsColumn> Columns{true};
    TcfsConstructs<TcfsIndex> Indexes;
    //! The columns in their physical order.
    std::vector<TcfsColumn*> OrderedColumns;
};

class TcfsColumn : public TcfsConstruct {
public:
    //! With aIsDefaultClause the default is a catalogue source ("DEFAULT x").
    TcfsColumn(TcfsTable* aTable, std::string aSyncIdentifier, std::string aIdentifier, TcfsDomain* aDomain,
               bool aRequired, const TNullableText& aDefaultValueOrClause, bool aIsDefaultClause);

    //! The domain (the type itself for a domain the database names), the
    //! column's own default and NOT NULL (unless suppressed).
    std::string GetDomainAndConstraints(bool aSuppressNotNull) const;
    //! The default as a statement value, empty when null.
    std::string GetDefaultValueAsQuotedString() const;
    //! A column added again comes last in its table.
    void ResetOrderAfterRecreation();
    void SetReference(TcfsColumn* aReferredColumn, const std::string& aForeignKeyIdentifier);
    void ClearReference();

    TcfsTable* Table;
    TcfsDomain* Domain;
    bool Required;
    TNullableText DefaultValue;
    TcfsColumn* ReferredColumn = nullptr;
    std::string ForeignKeyIdentifier;
    //! " ON UPDATE ..." and " ON DELETE ..." of the key as the catalogue has it
    //! (the physical model holds none), empty for RESTRICT.
    std::string ForeignKeyActions;
    int32_t ForeignKeyDisabled = 0;
    bool ForeignKeyMarked = false;
    TcfsConstructs<TcfsIndex> Indexes;
    TcfsConstructs<TcfsColumn> ReferencingColumns;
};

class TcfsIndex : public TcfsConstruct {
public:
    //! From the catalogue: primary when the constraint type is "PRIMARY KEY", unique when the flag is 1.
    TcfsIndex(TcfsTable* aTable, std::string aSyncIdentifier, const std::string& aConstraintType,
              int32_t aUniqueFlag);
    //! From the model.
    TcfsIndex(TcfsTable* aTable, std::string aSyncIdentifier, std::string aIdentifier, bool aPrimary,
              bool aUnique);

    TcfsTable* Table;
    bool Primary;
    bool Unique;
    //! A descending index of the catalogue (the model knows only ascending ones).
    bool Descending = false;
    //! In key order.
    std::vector<TcfsColumn*> Columns;
};

class TcfsDatabase {
public:
    //! Catalogue reads run on aTAS.
    TcfsDatabase(TcTransaction& aTAS, TcTransaction& aTAM);
    ~TcfsDatabase();
    TcfsDatabase(const TcfsDatabase&) = delete;
    TcfsDatabase& operator=(const TcfsDatabase&) = delete;

    TcTransaction& TAS() const noexcept { return *fTAS; }

    TcfsConstructs<TcfsDomain> Domains{true};
    //! The model's domains that the database names itself (RDB$...): a column
    //! on one is declared with the type itself, and Firebird gives the column
    //! a domain of a new name each time it is added, so these never meet the
    //! catalogue's domains by name; columns compare them by their definition.
    TcfsConstructs<TcfsDomain> ImplicitDomains{true};
    TcfsConstructs<TcfsTable> Tables{true};
    TcfsConstructs<TcfsIndex> Indexes{true};
    TcfsConstructs<TcfsOtherConstruct> OtherConstructs{true};
    //! Generators and triggers this picture dropped.
    TcfsConstructs<TcfsOtherConstruct> DroppedConstructs{true};
    bool ManualInterventionRequired = false;
    TStringList Script;
    TStringList CheckScript;

    //! The first column of any table with that foreign-key name, or nullptr.
    TcfsColumn* FindForeignKey(std::string_view aIdentifier) const;

    // ---- script writing ------------------------------------------------
    //! Appends a line (or inserts it at the marked position while that is
    //! on); a line beginning "** manual **" sets ManualInterventionRequired.
    void AddLine(const std::string& aLine);
    void AddLineFmt(std::string_view aFormat, FormatArgs aArgs) { AddLine(Format(aFormat, aArgs)); }
    void AddCheckLine(const std::string& aLine) { CheckScript.Add(aLine); }
    void AddCheckLineFmt(std::string_view aFormat, FormatArgs aArgs) { AddCheckLine(Format(aFormat, aArgs)); }
    void MarkScriptPosition();
    void AddToMarkedScriptPosition();
    void UnMarkScriptPosition();

    // ---- dependants ----------------------------------------------------
    void DisableOtherConstructs(TcfsConstruct& aConstruct);
    void DisableOtherConstruct(TcfsOtherConstruct& aOther);
    //! Recreates every dependant dropped for the time being: key triggers,
    //! procedure shells, procedure bodies, other triggers, then the rest as
    //! manual work.
    void EnableOtherConstructs();
    void EnableOtherConstruct(TcfsOtherConstruct& aOther);
    void iRecreateTrigger(const std::string& aIdentifier);
    void iAlterProcedure(const std::string& aIdentifier, bool aEmptyBody);

    // ---- foreign keys and indexes ---------------------------------------
    void iDropForeignKey(TcfsColumn& aColumn, bool aTemp);
    void iRecreateForeignKey(TcfsColumn& aColumn);
    void iDropIndex(TcfsIndex& aIndex, bool aTemp);
    //! Writes the index; the caller adds it to the picture's and the table's index lists.
    std::unique_ptr<TcfsIndex> CreateIndex(TcfsTable& aTable, const std::string& aSyncIdentifier,
                                           const std::string& aIdentifier, bool aPrimary, bool aUnique,
                                           const std::vector<TcfsColumn*>& aColumns);
    void iRecreateIndex(TcfsIndex& aIndex);
    //! Drops the foreign keys, referring foreign keys and indexes of a column for the time being.
    void DropKeysOfColumn(TcfsColumn& aColumn);

    // ---- domains (schema_changes.cpp) -------------------------------------
    //! aCheck, when not empty, is the domain's check as the database had it
    //! (a check of its own, or the value list in the database's words).
    TcfsDomain* CreateDomain(const std::string& aSyncIdentifier, const std::string& aIdentifier,
                             const std::string& aDatatype, int32_t aLength, int32_t aScale,
                             const TNullableText& aDefault, bool aRequired,
                             const TStringList& aValueRuleValues, const std::string& aCheck = {});
    void RenameDomain(TcfsDomain& aDomain, const std::string& aNewIdentifier);
    void ChangeDefaultValueOfDomain(TcfsDomain& aDomain, const TNullableText& aDefault);
    void ChangeDomain(TcfsDomain& aDomain, const std::string& aDatatype, int32_t aLength, int32_t aScale,
                      const TNullableText& aDefault, bool aRequired, const TStringList& aValueRuleValues,
                      bool aValueRuleChanged);
    void DropDomain(TcfsDomain& aDomain);
    //! A model domain the database names itself: kept in ImplicitDomains, no DDL.
    TcfsDomain* AddImplicitDomain(const std::string& aSyncIdentifier, const std::string& aDatatype,
                                  int32_t aLength, int32_t aScale, const TNullableText& aDefault,
                                  bool aRequired, const TStringList& aValueRuleValues);
    //! The picture's domain for a model domain's sync identifier: an implicit one first.
    TcfsDomain* FindModelDomain(const std::string& aSyncIdentifier) const;

    // ---- tables and generators ------------------------------------------
    TcfsTable* CreateTable(const std::string& aSyncIdentifier, const std::string& aIdentifier,
                           bool aUseGenerator);
    //! A table that keeps using a key generator gets the generator of the new
    //! name with the old one's value; otherwise its generator goes.
    void RenameTable(TcfsTable& aTable, const std::string& aNewIdentifier, bool aUseGenerator = true);
    void DropTable(TcfsTable& aTable);
    void iCreateGenerator(TcfsTable& aTable);
    //! Drops the key trigger and, unless aKeepGenerator, the key generator.
    void iDropGenerator(TcfsTable& aTable, bool aKeepGenerator = false);

    // ---- columns ---------------------------------------------------------
    TcfsColumn* CreateColumn(TcfsTable& aTable, const std::string& aSyncIdentifier,
                             const std::string& aIdentifier, TcfsDomain* aDomain, bool aRequired,
                             const TNullableText& aDefault);
    void RenameColumn(TcfsColumn& aColumn, const std::string& aNewIdentifier);
    //! A column just created takes the data of a temporary copy that a script
    //! stopped half-way left behind, then its NOT NULL when aRequired.
    void RefillFromLeftover(TcfsColumn& aColumn, const TcfsColumn& aLeftover, bool aRequired);
    void ChangeColumn(TcfsColumn& aColumn, const TNullableText& aNewDefault, TcfsDomain* aNewDomain,
                      bool aNewRequired);
    void DropColumn(TcfsColumn& aColumn);

private:
    //! Firebird refuses a NOT NULL column on a table that has rows, so a
    //! rebuilt column is added without it, filled, and then made NOT NULL.
    void SetNotNullAfterRefill(const TcfsColumn& aColumn);
    //! The rebuild passes shared by the domain changes: each column gets a
    //! temporary copy (on aCopyDomain) filled from it, then the foreign keys,
    //! indexes and dependants of all columns are dropped for the time being
    //! and the columns are dropped.
    //! aCopyEach copies each column right after adding its copy; otherwise
    //! all copies are added first.
    void MoveColumnsToTemporaryCopies(const std::vector<TcfsColumn*>& aColumns,
                                      const std::string& aCopyDomain, bool aCopyEach);
    //! The columns are added again on their (new) domain, filled from their
    //! copies and made NOT NULL where required; the copies are dropped.
    void RefillColumnsFromTemporaryCopies(const std::vector<TcfsColumn*>& aColumns, bool aCopyEach);
    //! A column on a NOT NULL domain cannot be added again to a table with
    //! rows (the domain's NOT NULL holds at once): such a rebuild is marked
    //! for manual work.
    void WarnNotNullDomainRebuild(const TcfsColumn& aColumn);
    //! True for a trigger the database made itself (that of a check constraint).
    bool IsMadeByTheDatabase(const TcfsOtherConstruct& aTrigger);
    //! True for a trigger the database made for the actions (ON UPDATE, ON DELETE) of a foreign key.
    bool BelongsToForeignKey(const TcfsOtherConstruct& aTrigger);
    //! Drops the foreign keys of a column and those referring to it for the time being.
    void DropForeignKeysOfColumn(TcfsColumn& aColumn);
    //! Drops the indexes of a column for the time being.
    void DropIndexesOfColumn(TcfsColumn& aColumn);
    //! Writes "ALTER TABLE t ADD c <domain and constraints>;" for the column's current name.
    void AddColumnLine(const TcfsColumn& aColumn, const std::string& aName, bool aSuppressNotNull);
    //! Tests on TAS whether the column holds data; an empty one gets its
    //! check lines and counts as convertible.
    bool ColumnHoldsData(const TcfsColumn& aColumn);
    //! The column's lines of the model-row update after a rename.
    void AddColumnRenameLines(const std::string& aTableIdentifier, const std::string& aNewIdentifier,
                              const std::string& aOldIdentifier);
    void WriteIndexStatement(const TcfsIndex& aIndex);
    void RemoveIndex(TcfsIndex& aIndex);

    TcTransaction* fTAS;
    TcTransaction* fTAM;
    int fMarkedScriptPosition = -1;
    bool fAddToMarkedScriptPosition = false;
};

//! A name the database gives a key or constraint itself (INTEG_n, RDB$...):
//! written without it, the key gets a new such name, so two of them stand
//! for the same key when their definitions agree.
inline bool IsDatabaseMadeName(std::string_view aName) noexcept {
    return aName.starts_with("INTEG_") || aName.starts_with("RDB$");
}

//! "Y" or "N".
inline const char* YesNo(bool aValue) noexcept {
    return aValue ? "Y" : "N";
}

} // namespace vor
