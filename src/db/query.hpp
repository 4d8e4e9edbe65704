// `TcQuery`: one SQL statement with its result fields and parameters. Back
// ends fill in the Do* operations; the base wraps them with the error
// handling every caller relies on (the statement appended to the message).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/query_field.hpp"

namespace vor {

class TcTransaction;

//! True for a name that can stand in a statement as one object name: a plain
//! identifier (`IsPlainSqlIdentifier`) or a quoted one without a quote inside.
bool IsValidObjectName(const std::string& aName) noexcept;
//! Raises "Invalid generator name %s." unless aName is a valid object name;
//! every back end checks a generator name with it before it writes the name
//! into a statement.
void RequireGeneratorName(const std::string& aName);

class TcQuery {
public:
    explicit TcQuery(TcTransaction& aTransaction);
    virtual ~TcQuery();
    TcQuery(const TcQuery&) = delete;
    TcQuery& operator=(const TcQuery&) = delete;

    TcTransaction& Transaction() const noexcept { return *fTransaction; }

    //! The statement text.
    virtual std::string GetSQL() const = 0;
    //! Replaces the statement text; an open or prepared statement is closed
    //! and unprepared.
    virtual void SetSQL(const std::string& aSQL) = 0;

    //! Runs the statement and fills `Fields` with the result columns.
    void Execute();
    //! Opens the result (positioned on its first row) and fills `Fields`.
    void Open();
    void Next();
    void Prepare();
    void Close();
    int32_t RowsAffected();

    //! Requires `Active`. `Eof` is true after the last row (also `HasNext`,
    //! which reads the same flag), `Bof` before the first move.
    bool Eof() const;
    bool Bof() const;
    bool HasNext() const { return Eof(); }
    bool HasPrevious() const { return Bof(); }
    bool Active() const { return GetActive(); }
    bool Prepared() const { return GetPrepared(); }

    int FieldCount() const;
    //! 0-based; "Field %d not found." outside the range.
    TcQueryField& GetFields(int aIndex) const;
    TcQueryField& Fields(int aIndex) const { return GetFields(aIndex); }
    //! Case-insensitive, first match; "Field %s not found." when none.
    TcQueryField& FieldByName(std::string_view aFieldName) const;
    TcQueryField* FindField(std::string_view aFieldName) const;

    //! Parameter access prepares the statement first when
    //! `PrepareBeforeParamFetch` is set and it is not prepared.
    int ParamCount();
    TcQueryParam& GetParams(int aIndex);
    TcQueryParam& Params(int aIndex) { return GetParams(aIndex); }
    TcQueryParam& ParamByName(std::string_view aParamName);
    TcQueryParam* FindParam(std::string_view aParamName);
    void ClearParams();

    bool PrepareBeforeParamFetch() const noexcept { return fPrepareBeforeParamFetch; }
    void SetPrepareBeforeParamFetch(bool aValue) noexcept { fPrepareBeforeParamFetch = aValue; }

    //! The generator's next value (64-bit: generators are BIGINT).
    int64_t GetGeneratorValue(const std::string& aGeneratorName);
    //! Takes the generator's next value into parameter "ID", runs the
    //! statement and returns the value read back from the parameter.
    int64_t GetIDAndExecute(const std::string& aGeneratorName);

    //! Empty hook run by `CreateQry` after the statement text is set.
    virtual void AfterCreate() {}
    virtual int32_t RecordCount() = 0;

protected:
    virtual bool GetBOFImpl() const = 0;
    virtual bool GetEOFImpl() const = 0;
    virtual void DoExecute() = 0;
    virtual void DoOpen() = 0;
    virtual void DoNext() = 0;
    //! Prepares and fills the parameter list.
    virtual void DoPrepare() = 0;
    virtual void DoClose() = 0;
    virtual int32_t GetRowsAffected() = 0;
    virtual int64_t GenerateValue(const std::string& aGeneratorName) = 0;
    virtual bool GetPrepared() const = 0;
    virtual bool GetActive() const = 0;

    //! Owned result fields and parameters; back ends fill them.
    std::vector<std::unique_ptr<TcQueryField>> fFields;
    std::vector<std::unique_ptr<TcQueryParam>> fParams;

private:
    friend class TcTransaction;
    void RequireActive() const;
    void RunStatement(bool aOpen);

    TcTransaction* fTransaction;
    bool fPrepareBeforeParamFetch = true;
};

} // namespace vor
