// src/memdb/memdb_errors.hpp
//
// The exceptions of the memory database. Their texts are fixed and used as
// they stand; every raise helper below raises one of them.
#pragma once

#include <string>
#include <string_view>

#include "core/exceptions.hpp"

namespace vor {

// Forward declarations are enough because the exceptions only hold pointers to these classes and
// never look inside them.
class TcmRecord;
class TcmTable;
class TcmTableRelation;

// EMemDB must come first because the others derive from it; a handler for EMemDB catches them all,
// the validation classes below included.
VOR_DECLARE_RERAISEABLE(EMemDB, EInternal);
VOR_DECLARE_RERAISEABLE(EMemDB_InternalError, EMemDB);
VOR_DECLARE_RERAISEABLE(EMemDB_PosOutOfBounds, EMemDB);
VOR_DECLARE_RERAISEABLE(EMemDB_CapacityError, EMemDB);
VOR_DECLARE_RERAISEABLE(EMemDB_IndexViolation, EMemDB);
VOR_DECLARE_RERAISEABLE(EMemDB_CannotChangeStructure, EMemDB);

//! A record that failed validation; `Table` and `Record` name it (not owned,
//! and only valid while the record lives). The copy that the thread keeps for
//! raising again (`Clone`) outlives them and so names neither.
class EMemDB_RecordValidation : public EMemDB {
public:
    // The base is built with NoStore so that it does not store a copy under its own type.
    // StoreCopy then runs in this body, after Table and Record are set and when virtual calls
    // reach this class's own Clone.
    EMemDB_RecordValidation(std::string aMessage, TcmTable* aTable, TcmRecord* aRecord)
        : EMemDB(std::move(aMessage), NoStore{}), Table(aTable), Record(aRecord) {
        StoreCopy();
    }
    const char* ClassName() const noexcept override { return "EMemDB_RecordValidation"; }
    // Uses new directly because the constructor it needs is protected and out of reach of
    // std::make_unique.
    std::unique_ptr<Exception> Clone() const override {
        return std::unique_ptr<Exception>(new EMemDB_RecordValidation(*this, NoStore{}));
    }
    // A throw expression uses the static type of its operand, so each class must override this; an
    // inherited version would slice the object to its base and handlers for the derived class
    // would miss it.
    [[noreturn]] void Throw() const override { throw *this; }

    // Both are null when the raising code had no record at hand, and in a clone.
    TcmTable* Table = nullptr;
    TcmRecord* Record = nullptr;

protected:
    // Copies the message only. Table and Record are left out of the initialiser list, so their
    // null defaults stand and the clone holds no pointer that could dangle.
    EMemDB_RecordValidation(const EMemDB_RecordValidation& aOther, NoStore aTag)
        : EMemDB(aOther.Message(), aTag) {}
    // For derived classes: the tag is passed on so that nothing is stored until the most derived
    // constructor has finished its members and calls StoreCopy itself.
    EMemDB_RecordValidation(std::string aMessage, TcmTable* aTable, TcmRecord* aRecord, NoStore aTag)
        : EMemDB(std::move(aMessage), aTag), Table(aTable), Record(aRecord) {}
};

// Writes out the members that each validation class must define for itself: a constructor that
// stores once, the class name, Clone, Throw and the message-only copy. A class that inherited
// Clone or Throw instead would be raised again as its base type. The closing semicolon is left to
// the place of use.
#define VOR_DECLARE_MEMDB_VALIDATION(Name)                                                                   \
    class Name : public EMemDB_RecordValidation {                                                            \
    public:                                                                                                  \
        Name(std::string aMessage, TcmTable* aTable, TcmRecord* aRecord)                                     \
            : EMemDB_RecordValidation(std::move(aMessage), aTable, aRecord, NoStore{}) {                     \
            StoreCopy();                                                                                     \
        }                                                                                                    \
        const char* ClassName() const noexcept override { return #Name; }                                    \
        std::unique_ptr<Exception> Clone() const override {                                                  \
            return std::unique_ptr<Exception>(new Name(*this, NoStore{}));                                   \
        }                                                                                                    \
        [[noreturn]] void Throw() const override { throw *this; }                                            \
                                                                                                             \
    protected:                                                                                               \
        Name(const Name& aOther, NoStore aTag) : EMemDB_RecordValidation(aOther, aTag) {}                    \
    }

// These two add no data; they differ in type only, so that a handler can choose between them.
VOR_DECLARE_MEMDB_VALIDATION(EMemDB_FieldValueRequired);
VOR_DECLARE_MEMDB_VALIDATION(EMemDB_InvalidFieldValue);

//! A foreign key whose target is missing; `TableRelation` is the relation.
class EMemDB_ReferenceViolation : public EMemDB_RecordValidation {
public:
    // The relation is set in the initialiser list, before the body calls StoreCopy. A further
    // field would need the same order, and a decision whether the clone may carry it.
    EMemDB_ReferenceViolation(std::string aMessage, TcmTable* aTable, TcmRecord* aRecord,
                              TcmTableRelation* aRelation)
        : EMemDB_RecordValidation(std::move(aMessage), aTable, aRecord, NoStore{}), TableRelation(aRelation) {
        StoreCopy();
    }
    const char* ClassName() const noexcept override { return "EMemDB_ReferenceViolation"; }
    std::unique_ptr<Exception> Clone() const override {
        return std::unique_ptr<Exception>(new EMemDB_ReferenceViolation(*this, NoStore{}));
    }
    [[noreturn]] void Throw() const override { throw *this; }

    TcmTableRelation* TableRelation = nullptr;

protected:
    // TableRelation is left out here as well, so a clone names neither record nor relation.
    EMemDB_ReferenceViolation(const EMemDB_ReferenceViolation& aOther, NoStore aTag)
        : EMemDB_RecordValidation(aOther, aTag) {}
};

// With noreturn, a caller needs no return statement after the call, so every helper must throw on
// all of its paths.
[[noreturn]] void RaiseMemDBInternalError();
[[noreturn]] void RaiseRecordNotFound();
[[noreturn]] void RaiseMemDBCapacityError();
[[noreturn]] void RaiseInternalIndexViolation(std::string_view aIndexIdentifier);
[[noreturn]] void RaiseIndexViolation(std::string_view aText);
[[noreturn]] void RaiseCannotChangeStructure();
// The null defaults serve callers that know the field but have no record; the handler then gets
// only the message.
[[noreturn]] void RaiseFieldRequired(std::string_view aFullName, TcmTable* aTable = nullptr,
                                     TcmRecord* aRecord = nullptr);
[[noreturn]] void RaiseStringToBlob(std::string_view aFullName);
[[noreturn]] void RaiseCompareBlob(std::string_view aFullName);
[[noreturn]] void RaiseInvalidFieldValue(std::string_view aFullName, std::string_view aValue,
                                         TcmTable* aTable = nullptr, TcmRecord* aRecord = nullptr);
// No defaults here: the caller must state table, record and relation, even if one of them is null.
[[noreturn]] void RaiseReferenceViolation(TcmTable* aTable, TcmRecord* aRecord, std::string_view aText,
                                          TcmTableRelation* aRelation);
[[noreturn]] void RaiseNoBlobCallback();
[[noreturn]] void RaiseNoMemoCallback();
//! The accessor of another column type was used.
[[noreturn]] void RaiseCannotCast();

} // namespace vor
