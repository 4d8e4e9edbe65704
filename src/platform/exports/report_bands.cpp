/*
 * Turns template lines into report lines while walking the records of the datasets. Run finds the
 * main band; from there ProcessBand repeats a range of lines per record, ProcessLine cuts a line
 * at the separators, and ProcessTag gives a tag's text or, for a nested band, calls ProcessBand
 * again. Field values come from the current record, so the cursors are state shared by the band
 * loops, Resolve and Aggregate. A tag that covers further lines reports through aNext where its
 * caller goes on. Datasets are opened when needed and not closed here.
 */
#include "platform/exports/report_bands.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "db/dataset/fields.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/dataset_def.hpp"

namespace vor {

namespace {

// Guards gSeparator, which all threads share. The getter returns a copy, so no reference outlives
// the lock.
std::mutex gSeparatorLock;
std::string gSeparator = "%";

enum class TTagKind { Band, Sum, Avg, Max, Min, Count, StartDeleteIfEmpty, EndDeleteIfEmpty, Field };

// StartBand and EndBand both give Band, so ProcessTag has to look at the keyword again to tell
// them apart.
TTagKind KindOf(const std::string& aKeyword) {
    static const struct {
        const char* Keyword;
        TTagKind Kind;
    } kKinds[] = {{"StartBand", TTagKind::Band},
                  {"EndBand", TTagKind::Band},
                  {"Sum", TTagKind::Sum},
                  {"Avg", TTagKind::Avg},
                  {"Max", TTagKind::Max},
                  {"Min", TTagKind::Min},
                  {"Count", TTagKind::Count},
                  {"StartDeleteIfEmpty", TTagKind::StartDeleteIfEmpty},
                  {"EndDeleteIfEmpty", TTagKind::EndDeleteIfEmpty}};
    for (const auto& kind : kKinds)
        if (SameText(aKeyword, kind.Keyword)) return kind.Kind;
    return TTagKind::Field;
}

bool IsAggregate(TTagKind aKind) {
    return aKind == TTagKind::Sum || aKind == TTagKind::Avg || aKind == TTagKind::Max ||
           aKind == TTagKind::Min || aKind == TTagKind::Count;
}

// A definition without an identifier falls through to the main table. A dataset with neither gives
// an empty text, which ProcessBand takes as "no dataset".
std::string IdentifierOf(const TcMetadataset& aMDS) {
    if (const TcDatasetDef* def = aMDS.DatasetDef())
        if (std::string identifier = def->Identifier(); !identifier.empty()) return identifier;
    return aMDS.MainTable() ? aMDS.MainTable()->Identifier : std::string();
}

//! One run of a template over the datasets.
class TReportGenerator {
public:
    // The three arguments are held by reference and must outlive the generator. The separator is
    // copied, so a change made while the report runs does not affect it.
    TReportGenerator(const TStringList& aTemplate, const std::vector<TcMetadataset*>& aDatasets,
                     const TGenerateReport_ResolveCustomVariable& aResolve)
        : fLines(aTemplate), fDatasets(aDatasets), fResolve(aResolve), fSeparator(GenerateReportSeparator()) {
    }

    std::unique_ptr<TStringList> Run() {
        auto out = std::make_unique<TStringList>();
        enum { Header, Band, Footer } state = Header;
        int bandBegin = -1, bandEnd = -1;
        // The state only moves forward, so the first start line counts and an end line counts only
        // after it. With the start at index 3 and the end at 7, bandBegin is 4 and bandEnd 7: the
        // header is 0 to 2, the footer begins at 8.
        for (int i = 0; i < fLines.Count(); ++i) {
            const std::string line = Trim(fLines[i]);
            if (state == Header && SameText(line, fSeparator + "startband:main" + fSeparator)) {
                state = Band;
                bandBegin = i + 1;
            } else if (state == Band && SameText(line, fSeparator + "endband:main" + fSeparator)) {
                state = Footer;
                bandEnd = i;
            }
        }
        // A main band without an end line runs to the end of the template; the footer loop then
        // starts past the last line and adds nothing.
        if (state == Band) bandEnd = fLines.Count();
        // The dataset name passed here is empty, so field tags must name their dataset: a plain
        // field tag raises in Resolve.
        if (bandBegin < 0) {
            // no main band: the whole file once, tags replaced everywhere
            ProcessBand(0, fLines.Count(), {}, *out);
            return out;
        }
        // Header and footer lines are copied as they stand; tags in them are not replaced.
        for (int i = 0; i < bandBegin - 1; ++i)
            out->Add(fLines[i]);
        // The first dataset drives the main band, so that entry must not be null here. With an
        // empty list the band runs once without a dataset.
        ProcessBand(bandBegin, bandEnd, fDatasets.empty() ? std::string() : IdentifierOf(*fDatasets.front()),
                    *out);
        for (int i = bandEnd + 1; i < fLines.Count(); ++i)
            out->Add(fLines[i]);
        return out;
    }

private:
    TcMetadataset* Find(const std::string& aName) const {
        for (TcMetadataset* mds : fDatasets)
            if (mds && SameText(IdentifierOf(*mds), aName)) return mds;
        return nullptr;
    }

    //! The lines [aBegin, aEnd) for every record of the dataset aDataset
    //! (once when there is none of that name).
    void ProcessBand(int aBegin, int aEnd, const std::string& aDataset, TStringList& aOut) {
        // With an unknown name the lines still run once under that name: plain text comes out,
        // while a field tag that relies on the band's dataset raises in Resolve.
        TcMetadataset* mds = aDataset.empty() ? nullptr : Find(aDataset);
        if (!mds) {
            ProcessLines(aBegin, aEnd, aDataset, aOut);
            return;
        }
        if (!mds->Active()) mds->Open(false);
        // The loop moves the dataset's own cursor, which Resolve reads from, and leaves it after
        // the last record. A dataset without records gives no lines.
        for (mds->First(); !mds->Eof(); mds->Next())
            ProcessLines(aBegin, aEnd, aDataset, aOut);
    }

    void ProcessLines(int aBegin, int aEnd, const std::string& aDataset, TStringList& aOut) {
        for (int i = aBegin; i < aEnd;) {
            int next = i + 1;
            // ProcessLine may add a nested band's lines to aOut before it returns, so the start
            // line's own remaining text follows them. It also moves next past lines a tag has used
            // up; without that they would come out a second time.
            aOut.Add(ProcessLine(i, aEnd, aDataset, aOut, next));
            i = next;
        }
    }

    //! The first line in (aFrom, aEnd) whose trimmed text is aEndTag; -1 when none.
    int FindEnd(int aFrom, int aEnd, const std::string& aEndTag) const {
        // The end tag has to stand alone on its line and the first match wins, so blocks nested in
        // each other need different names.
        for (int j = aFrom + 1; j < aEnd; ++j)
            if (SameText(Trim(fLines[j]), aEndTag)) return j;
        return -1;
    }

    std::string ProcessLine(int aIndex, int aEnd, const std::string& aDataset, TStringList& aOut,
                            int& aNext) {
        const std::string& line = fLines[aIndex];
        const size_t width = fSeparator.size();
        std::string result;
        size_t at = 0;
        // Takes separators in pairs from left to right. In "Total %Sum:Lines.Amount% EUR" the six
        // characters before the tag are copied, the tag is "Sum:Lines.Amount", and the search goes
        // on at " EUR".
        while (true) {
            const size_t open = line.find(fSeparator, at);
            if (open == std::string::npos) {
                result += line.substr(at);
                break;
            }
            result += line.substr(at, open - at);
            const size_t close = line.find(fSeparator, open + width);
            // A separator without a partner is plain text: "50% off" stays as it is.
            if (close == std::string::npos) {
                result += line.substr(open);
                break;
            }
            const std::string tag = line.substr(open + width, close - open - width);
            // The search continues behind the closing separator and the tag's text goes straight
            // to the result, so a separator inside a value is not read as a tag.
            at = close + width;
            result += ProcessTag(tag, aIndex, aEnd, aDataset, aOut, aNext);
        }
        return result;
    }

    std::string ProcessTag(const std::string& aTag, int aIndex, int aEnd, const std::string& aDataset,
                           TStringList& aOut, int& aNext) {
        // Everything behind the "#" goes to the handler, colons included, and its answer is
        // inserted without formatting.
        if (!aTag.empty() && aTag[0] == '#') {
            if (!fResolve)
                RaiseDeveloperErrorFmt(
                    "Cannot resolve %s. Please specify a handler to resolve custom variables.", {aTag});
            return fResolve(aTag.substr(1));
        }
        std::string keyword, body;
        SplitString(aTag, ":", keyword, body);
        TTagKind kind = TTagKind::Field;
        if (body.empty())
            body = Trim(aTag);
        else
            kind = KindOf(keyword);
        switch (kind) {
        case TTagKind::Band: {
            if (SameText(keyword, "EndBand")) return {}; // not alone on its line: it closes nothing
            std::string band, dataset;
            // "StartBand:Lines:OrderLines" is band "Lines" over dataset "OrderLines";
            // "StartBand:Lines" uses "Lines" for both. The end tag is looked up by the band's
            // name, not the dataset's.
            SplitString(body, ":", band, dataset);
            if (dataset.empty()) dataset = band;
            const int end = FindEnd(aIndex, aEnd, fSeparator + "EndBand:" + band + fSeparator);
            if (end >= 0) {
                ProcessBand(aIndex + 1, end, dataset, aOut);
                aNext = end + 1;
            } else {
                // without an end the block runs to the line before the enclosing band's last
                ProcessBand(aIndex + 1, std::max(aIndex + 1, aEnd - 1), dataset, aOut);
                aNext = aEnd;
            }
            return {};
        }
        case TTagKind::StartDeleteIfEmpty: {
            std::string block, rest, dataset, field;
            SplitString(body, ":", block, rest);
            SplitFieldPart(rest, aDataset, dataset, field);
            // A field with text keeps the block: aNext stays untouched and the lines below are
            // processed as usual, the end tag giving an empty text.
            if (!Resolve(aTag, aDataset, dataset, field, {}, TTagKind::Field).empty()) return {};
            const int end = FindEnd(aIndex, aEnd, fSeparator + "enddeleteifempty:" + block + fSeparator);
            // Without an end tag, everything up to the end of the enclosing range is dropped.
            aNext = end >= 0 ? end + 1 : aEnd;
            return {};
        }
        case TTagKind::EndDeleteIfEmpty:
            return {};
        default: {
            std::string dataset, rest, field, format;
            SplitFieldPart(body, aDataset, dataset, rest);
            SplitString(rest, ":", field, format);
            // the format of a tag is written without its "%": Sum:Lines.Amount:.2f
            if (!format.empty()) format = "%" + format;
            return Resolve(aTag, aDataset, dataset, field, format, kind);
        }
        }
    }

    //! "Dataset.Field…" into the dataset and the rest; without a "." before
    //! the first ":" the dataset is the band's.
    static void SplitFieldPart(const std::string& aText, const std::string& aBandDataset,
                               std::string& aDataset, std::string& aRest) {
        const size_t dot = aText.find('.');
        const size_t colon = aText.find(':');
        // A dot behind the first colon belongs to the format. "Amount:.2f" has its colon at 6 and
        // its dot at 7, so the dataset is the band's; "Lines.Amount:.2f" has its dot at 5 and its
        // colon at 12, giving "Lines" and "Amount:.2f".
        if (dot == std::string::npos || (colon != std::string::npos && colon < dot)) {
            aDataset = aBandDataset;
            aRest = Trim(aText);
            return;
        }
        aDataset = Trim(aText.substr(0, dot));
        aRest = Trim(aText.substr(dot + 1));
    }

    std::string Resolve(const std::string& aTag, const std::string& aBandDataset, const std::string& aDataset,
                        const std::string& aField, const std::string& aFormat, TTagKind aKind) {
        // An aggregate moves its dataset to the end, which would end the band loop that is walking
        // the same dataset.
        if (IsAggregate(aKind) && SameText(aDataset, aBandDataset))
            RaiseDeveloperErrorFmt("Cannot resolve %s within the %s band.", {aTag, aBandDataset});
        if (aDataset.empty()) RaiseDeveloperErrorFmt("Could not resolve variable \"%s\".", {aTag});
        TcMetadataset* mds = Find(aDataset);
        if (!mds) RaiseDeveloperErrorFmt("Cannot resolve dataset %s", {aDataset});
        try {
            if (IsAggregate(aKind)) return Aggregate(*mds, aField, aFormat, aKind);
            TField* field = mds->FindField(aField);
            if (!field) RaiseDeveloperErrorFmt("Field %s not found.", {aField});
            // A null field gives an empty text whatever the format, which is also what makes
            // StartDeleteIfEmpty drop its block.
            if (field->IsNull()) return {};
            std::string text = field->AsString();
            // A key from a lookup column is shown as its display value, unless the column
            // suppresses that.
            if (const TcColumnInfo* column = mds->FindColumnByFieldName(aField);
                column && column->CachedQuery() && !column->SuppressLookup && column->CachedQueryLookup())
                text = column->CachedQueryLookup()->KeyValueToDisplayValue(mds->LookupTransaction(), text);
            if (!aFormat.empty()) {
                // a number format formats the value as a number, any other the text
                const char conversion =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(aFormat.back())));
                // The last letter of the format decides. Number formats read the field again and
                // so ignore a display value set above; "d" and "x" cut the fraction, so 12.9 is
                // formatted as 12.
                if (conversion == 'd' || conversion == 'x')
                    text = Format(aFormat, {static_cast<long long>(field->AsFloat())});
                else if (std::string_view("efgnm").find(conversion) != std::string_view::npos)
                    text = Format(aFormat, {field->AsFloat()});
                else
                    text = Format(aFormat, {text});
            }
            return StringReplace(text, "\r\n", "<br>");
        } catch (const std::exception&) {
            // Failures in the lookup, the formatting or an aggregate end in one error that names
            // the tag, so that its place in the template can be found.
            RaiseDeveloperErrorFmt("Could not resolve variable \"%s\".", {aTag});
        }
    }

    // Gathers all figures in one pass and picks the wanted one afterwards. The cursor is left
    // after the last record.
    static std::string Aggregate(TcMetadataset& aMDS, const std::string& aField, const std::string& aFormat,
                                 TTagKind aKind) {
        if (!aMDS.Active()) aMDS.Open(false);
        double sum = 0, maximum = 0, minimum = 2147483647;
        int count = 0;
        for (aMDS.First(); !aMDS.Eof(); aMDS.Next()) {
            const double value = aMDS.FieldByName(aField).AsFloat();
            sum += value;
            maximum = std::max(maximum, value);
            minimum = std::min(minimum, value);
            // Counts records, null values included, so these also weigh in the average: a sum of
            // 60 over 3 records gives 20.
            ++count;
        }
        if (aKind == TTagKind::Count) return Format(aFormat.empty() ? "%d" : aFormat, {count});
        double value = aKind == TTagKind::Sum ? sum : aKind == TTagKind::Max ? maximum : minimum;
        if (aKind == TTagKind::Avg) {
            // Without records an average has no value, while a sum gives 0 and a count 0.
            if (count == 0) RaiseDeveloperError("Division by zero");
            value = sum / count;
        }
        return Format(aFormat.empty() ? "%f" : aFormat, {value});
    }

    const TStringList& fLines;
    const std::vector<TcMetadataset*>& fDatasets;
    const TGenerateReport_ResolveCustomVariable& fResolve;
    const std::string fSeparator;
};

//! Disables the controls of every dataset for the time of a report.
class TControlsScope {
public:
    // The list is held by reference and must not change while the scope lives, so that the
    // destructor enables the same datasets again.
    explicit TControlsScope(const std::vector<TcMetadataset*>& aDatasets) : fDatasets(aDatasets) {
        for (TcMetadataset* mds : fDatasets)
            if (mds) mds->DisableControls();
    }
    ~TControlsScope() {
        for (TcMetadataset* mds : fDatasets)
            if (mds) mds->EnableControls();
    }
    TControlsScope(const TControlsScope&) = delete;
    TControlsScope& operator=(const TControlsScope&) = delete;

private:
    const std::vector<TcMetadataset*>& fDatasets;
};

} // namespace

void SetGenerateReportSeparator(const std::string& aSeparator) {
    // An empty separator would be found at every position, and ProcessLine would not move forward.
    if (aSeparator.empty()) RaiseDeveloperError("The report separator cannot be empty.");
    std::lock_guard lock(gSeparatorLock);
    gSeparator = aSeparator;
}

std::string GenerateReportSeparator() {
    std::lock_guard lock(gSeparatorLock);
    return gSeparator;
}

std::unique_ptr<TStringList>
GenerateReportFromLines(const TStringList& aTemplate, const std::vector<TcMetadataset*>& aDatasets,
                        const TGenerateReport_ResolveCustomVariable& aResolveCustomVariable) {
    // Declared before the generator runs, so the controls are enabled again when a tag raises,
    // too.
    TControlsScope scope(aDatasets);
    return TReportGenerator(aTemplate, aDatasets, aResolveCustomVariable).Run();
}

std::unique_ptr<TStringList>
GenerateReport(const std::string& aFilename, const std::vector<TcMetadataset*>& aDatasets,
               const TGenerateReport_ResolveCustomVariable& aResolveCustomVariable) {
    std::string text;
    LoadStringAsUTF8(aFilename, text);
    TStringList lines;
    lines.SetText(text);
    return GenerateReportFromLines(lines, aDatasets, aResolveCustomVariable);
}

} // namespace vor
