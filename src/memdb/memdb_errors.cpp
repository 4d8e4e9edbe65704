// src/memdb/memdb_errors.cpp
#include "memdb/memdb_errors.hpp"

namespace vor {

void RaiseMemDBInternalError() {
    throw EMemDB_InternalError("Internal Database Error.");
}
// A missing record is reported as a position error, so callers catch EMemDB_PosOutOfBounds for it.
void RaiseRecordNotFound() {
    throw EMemDB_PosOutOfBounds("Record not found.");
}
void RaiseMemDBCapacityError() {
    throw EMemDB_CapacityError("Maximum database capacity reached.");
}
void RaiseInternalIndexViolation(std::string_view aIndexIdentifier) {
    throw EMemDB_IndexViolation(Format("Internal index violation on index '%s'.", {aIndexIdentifier}));
}
// Throws the same class as the internal variant above; only the message tells the two apart.
void RaiseIndexViolation(std::string_view aText) {
    throw EMemDB_IndexViolation(Format("Index violation on index '%s'.", {aText}));
}
void RaiseCannotChangeStructure() {
    throw EMemDB_CannotChangeStructure("Cannot change structure.");
}
// The name goes into the message, while table and record travel as pointers for the handler and
// may be null.
void RaiseFieldRequired(std::string_view aFullName, TcmTable* aTable, TcmRecord* aRecord) {
    throw EMemDB_FieldValueRequired(Format("Field '%s' is required.", {aFullName}), aTable, aRecord);
}
// Shares its class with the required-field error but names no table or record, so a handler must
// test both pointers before using them.
void RaiseStringToBlob(std::string_view aFullName) {
    throw EMemDB_FieldValueRequired(
        Format("Cannot assign a string to a blob field\r(Field = '%s').", {aFullName}), nullptr, nullptr);
}
void RaiseCompareBlob(std::string_view aFullName) {
    throw EMemDB_FieldValueRequired(Format("Cannot compare blob fields\r(Field = '%s').", {aFullName}),
                                    nullptr, nullptr);
}
void RaiseInvalidFieldValue(std::string_view aFullName, std::string_view aValue, TcmTable* aTable,
                            TcmRecord* aRecord) {
    throw EMemDB_InvalidFieldValue(
        Format("Field '%s' has an invalid value\r(value = '%s').", {aFullName, aValue}), aTable, aRecord);
}
void RaiseReferenceViolation(TcmTable* aTable, TcmRecord* aRecord, std::string_view aText,
                             TcmTableRelation* aRelation) {
    // The text is taken as it stands, without formatting, and copied so that the exception owns
    // it.
    throw EMemDB_ReferenceViolation(std::string(aText), aTable, aRecord, aRelation);
}
void RaiseNoBlobCallback() {
    // Thrown as plain EMemDB, so handlers for the derived classes do not see it.
    throw EMemDB("No callback function assigned for blob retrieval.");
}
void RaiseNoMemoCallback() {
    throw EMemDB("No callback function assigned for memo retrieval.");
}
void RaiseCannotCast() {
    RaiseDeveloperError("Cannot cast the specified value");
}

} // namespace vor
