/*
 * Writes the rows of a metadataset into one worksheet through libxlsxwriter. Field names are
 * resolved to field pointers first, so an unknown name raises before a workbook is made. The
 * export then walks the dataset's own cursor from the first row to the last, with the controls
 * disabled, while a guard brings the cursor back by key and enables the controls on return or
 * exception. Closing the workbook is what writes the file, so the error code is checked there.
 */
#include "platform/metadata/mds_spreadsheet.hpp"

#include <xlsxwriter.h>

#include <memory>
#include <vector>

#include "core/exceptions.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "platform/metadata/metadataset.hpp"

namespace vor {

namespace {

// Closes the workbook when an exception leaves the export; in libxlsxwriter closing also frees it.
// The normal end releases the pointer first, so this does nothing there.
struct TWorkbookCloser {
    void operator()(lxw_workbook* aWorkbook) const noexcept {
        if (aWorkbook) workbook_close(aWorkbook);
    }
};

bool IsNumber(TFieldType aType) {
    switch (aType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

bool IsDate(TFieldType aType) {
    return aType == ftDate || aType == ftTime || aType == ftDateTime || aType == ftTimeStamp;
}

std::vector<TField*> FieldsOf(TcMetadataset& aMDS, const TStringList& aNames) {
    std::vector<TField*> fields;
    for (int i = 0; i < aNames.Count(); ++i) {
        TField* field = aMDS.FindField(aNames[i]);
        if (!field) RaiseUserErrorFmt("Field %s not found.", {aNames[i]});
        fields.push_back(field);
    }
    return fields;
}

// A null field adds no text, and no separator is put while the text is still empty: null and "B"
// give "B", "A" and null give "A - ".
std::string GroupText(const std::vector<TField*>& aFields) {
    std::string text;
    for (const TField* field : aFields)
        text += (text.empty() ? "" : " - ") + (field->IsNull() ? std::string() : field->AsString());
    return text;
}

} // namespace

void ExportMDSToXls(TcMetadataset& aMDS, const TStringList& aFieldList, const TStringList& aDisplayNames,
                    const std::string& aFileName, const std::string& aHeader,
                    const TStringList* aGroupFields) {
    const std::vector<TField*> fields = FieldsOf(aMDS, aFieldList);
    const std::vector<TField*> groups = aGroupFields ? FieldsOf(aMDS, *aGroupFields) : std::vector<TField*>{};
    std::unique_ptr<lxw_workbook, TWorkbookCloser> workbook(workbook_new(aFileName.c_str()));
    lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    if (!sheet) RaiseUserErrorFmt("Cannot write %s (%s).", {aFileName, std::string("no workbook")});
    lxw_format* bold = workbook_add_format(workbook.get());
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(workbook.get());
    format_set_num_format(date, "dd-mm-yyyy hh:mm:ss");

    lxw_row_t row = 0;
    if (!aHeader.empty()) worksheet_write_string(sheet, row++, 0, aHeader.c_str(), bold);
    for (size_t c = 0; c < fields.size(); ++c) {
        std::string caption =
            static_cast<int>(c) < aDisplayNames.Count() ? aDisplayNames[static_cast<int>(c)] : "";
        if (caption.empty()) caption = fields[c]->DisplayLabel();
        worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), caption.c_str(), bold);
    }
    ++row;

    // Read before the loop moves the cursor. TRestore holds only a reference to it, so key must be
    // declared before restore.
    const std::string key = aMDS.KeyValue();
    if (TDataSet* ds = aMDS.Dataset()) ds->DisableControls();
    struct TRestore {
        TcMetadataset& MDS;
        const std::string& Key;
        ~TRestore() {
            try {
                if (!Key.empty()) MDS.LocateKey(Key);
            } catch (const std::exception&) {
                // the row is gone: the dataset stays where the export left it
            }
            if (TDataSet* ds = MDS.Dataset()) ds->EnableControls();
        }
    } restore{aMDS, key};

    bool firstGroup = true;
    std::string group;
    for (aMDS.First(); !aMDS.Eof(); aMDS.Next()) {
        if (!groups.empty()) {
            std::string current = GroupText(groups);
            // Only the previous row's text is compared: A, A, B, A gives three group lines.
            // firstGroup is needed because a first group of nulls has the text "", equal to the
            // initial value, and would get no line.
            if (firstGroup || current != group) {
                worksheet_write_string(sheet, row++, 0, current.c_str(), bold);
                group = current;
                firstGroup = false;
            }
            lxw_row_col_options outline{0, 1, 0};
            worksheet_set_row_opt(sheet, row, LXW_DEF_ROW_HEIGHT, nullptr, &outline);
        }
        for (size_t c = 0; c < fields.size(); ++c) {
            const TField& field = *fields[c];
            const auto column = static_cast<lxw_col_t>(c);
            if (field.IsNull()) continue;
            if (IsNumber(field.DataType()))
                worksheet_write_number(sheet, row, column, field.AsFloat(), nullptr);
            else if (IsDate(field.DataType()))
                // The sheet counts days from 1899-12-30 as the platform does.
                worksheet_write_number(sheet, row, column, field.AsDateTime(), date);
            else
                worksheet_write_string(sheet, row, column, field.AsString().c_str(), nullptr);
        }
        ++row;
    }
    // release() gives the workbook up before the close, as workbook_close frees it even when it
    // fails; the deleter would otherwise close it a second time.
    lxw_error error = workbook_close(workbook.release());
    if (error != LXW_NO_ERROR)
        RaiseUserErrorFmt("Cannot write %s (%s).", {aFileName, std::string(lxw_strerror(error))});
}

} // namespace vor
