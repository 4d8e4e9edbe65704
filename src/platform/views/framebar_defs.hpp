// FRAMEBAR blocks of frames and pages: the strip where the user picks a
// sort order (OrderBy lines), a named field list (Fields and GridFields
// lines) and filter values (FilterFields lines and FILTERFIELD blocks).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/views/def.hpp"

namespace vor {

class TcOrderByDef : public TcDef {
public:
    enum : int { idxName = 0, idxClause };
    static const TcViewAttributesDef& AttributesDefOf();
    //! "name = clause" or "name, field, field…"; fewer than two items raise
    //! "Invalid number of params for orderby %s.".
    TcOrderByDef(IViewSession* aCT, const std::string& aParams);
    std::string Name() const { return GetStringAttribute(idxName); }
    std::string Clause() const { return GetStringAttribute(idxClause); }
};

class TcFieldListDef : public TcDef {
public:
    enum : int { idxName = 0, idxField, idxGrid };
    static const TcViewAttributesDef& AttributesDefOf();
    //! "name = field, field…" or "name, field, field…"; aType "Field" or "Grid"
    //! says which list the fields fill.
    TcFieldListDef(IViewSession* aCT, const std::string& aParams, std::string_view aType);
    //! An entry with the given lists (the frame's own default entry).
    TcFieldListDef(IViewSession* aCT, std::string_view aName, std::string_view aFields,
                   std::string_view aGrid);
    std::string Name() const { return GetStringAttribute(idxName); }
    std::string FieldList() const { return GetStringAttribute(idxField); }
    std::string GridFieldList() const { return GetStringAttribute(idxGrid); }
};

struct TcFilterFieldDefOption {
    std::string Name;
    std::string WhereClause;
};

enum class TFilterFieldDefType : uint8_t { ffdDefault, ffdCustomOptions };

class TcFilterFieldDef : public TcDef {
public:
    enum : int {
        idxFieldName = 0,
        idxIdentifier,
        idxName,
        idxInitialValue,
        idxDefaultValue,
        idxOperator,
        idxOption
    };
    static const TcViewAttributesDef& AttributesDefOf();
    explicit TcFilterFieldDef(IViewSession* aCT);

    void Derive(IViewCatalog* aCacheDB) override;
    void Check(IViewParser& aParser) override;

    std::string FieldName() const { return GetStringAttribute(idxFieldName); }
    std::string Name() const { return GetStringAttribute(idxName); }
    std::string InitialValue() const { return GetStringAttribute(idxInitialValue); }
    std::string Operator_() const { return GetStringAttribute(idxOperator); }
    TFilterFieldDefType Type_() const noexcept { return fType; }
    const std::vector<TcFilterFieldDefOption>& Options() const noexcept { return fOptions; }
    //! The filter's current value, kept for the frame bar.
    std::string fValue;

private:
    TFilterFieldDefType fType = TFilterFieldDefType::ffdDefault;
    std::vector<TcFilterFieldDefOption> fOptions;
};

class TcFrameBarDef : public TcDef {
public:
    enum : int {
        idxLocation = 0,
        idxPosition,
        idxOrderBy,
        idxFields,
        idxFieldList,
        idxGridFields,
        idxGridFieldList,
        idxFilterFields,
        idxFilterField
    };
    static const TcViewAttributesDef& AttributesDefOf();
    explicit TcFrameBarDef(IViewSession* aCT);

    //! Merges the field-list entries of one name (case ignored) and fills
    //! the missing list of the others.
    void Derive(IViewCatalog* aCacheDB) override;

    std::string Location() const { return GetStringAttribute(idxLocation); }
    std::vector<std::unique_ptr<TcOrderByDef>>& OrderByDefs() noexcept { return fOrderByDefs; }
    std::vector<std::unique_ptr<TcFieldListDef>>& FieldListDefs() noexcept { return fFieldListDefs; }
    std::vector<std::unique_ptr<TcFilterFieldDef>>& FilterFieldDefs() noexcept { return fFilterFieldDefs; }

private:
    std::vector<std::unique_ptr<TcOrderByDef>> fOrderByDefs;
    std::vector<std::unique_ptr<TcFieldListDef>> fFieldListDefs;
    std::vector<std::unique_ptr<TcFilterFieldDef>> fFilterFieldDefs;
};

} // namespace vor
