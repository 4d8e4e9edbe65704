// The document routines of the product library "Vorlane": storing the
// frames of a TIFF stream as the pages of a document, writing a document's
// pages into a PDF file, and the report print-out a script creates and
// stores.
#include "core/streams.hpp"
#include "db/transaction.hpp"
#include "platform/documents/document_pages.hpp"
#include "platform/scripts/report_print_out.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

using pascal::HostCall;
using namespace script_binding;

// Each lambda unpacks the script's arguments by position and forwards them. The indexes must
// follow the declaration text, where every name in a group counts as one argument: in the first
// routine the stream is 1, aDocumentID 2, aPageLocation 3, and the Boolean at the end 6. Changing
// a declaration means renumbering its lambda.
void DeclareDocumentRoutines(pascal::Registry& r) {
    r.AddRoutine("PROCEDURE StoreTiffImageInOrvPage(aTA: TcTransaction; aTiffImageStream: TStream; "
                 "aDocumentID, aPageLocation, aPageVersion, aMaintainer: Integer; aNeedsuserattention: "
                 "Boolean);",
                 [](HostCall& c) {
                     StoreTiffImageInOrvPage(Ref<TcTransaction>(c, 0), Ref<TStream>(c, 1),
                                             static_cast<int32_t>(c.Int(2)), static_cast<int32_t>(c.Int(3)),
                                             static_cast<int32_t>(c.Int(4)), static_cast<int32_t>(c.Int(5)),
                                             c.Bool(6));
                 });
    r.AddRoutine("PROCEDURE ExportDocumentToPDF(aCT: TcVorTransaction; aOrvDocumentID: Integer; aFileName, "
                 "aDocumentCreator, aDocumentProducer, aDocumentAuthor, aDocumentTitle, aDocumentSubject: "
                 "String);",
                 [](HostCall& c) {
                     // Index 1 is the document; the six names sharing the type String take 2 to 7,
                     // in the order declared.
                     ExportDocumentToPDF(Ref<TcVorTransaction>(c, 0), static_cast<int32_t>(c.Int(1)),
                                         c.Str(2), c.Str(3), c.Str(4), c.Str(5), c.Str(6), c.Str(7));
                 });

    auto& printOut = r.AddClass("TcBaseReportPrintOut", "TObject");
    DestroyAs<TcBaseReportPrintOut>(printOut);
    // For the members of a class the indexes count the declared parameters only, so the first one
    // is 0; the object itself comes through Self.
    printOut.AddMethod("CONSTRUCTOR Create(aCT: TcVorTransaction);", [](HostCall& c) {
        // The lambda keeps no pointer to the new object; from here on it is reached through the
        // script's reference.
        c.ReturnObj(new TcBaseReportPrintOut(Ref<TcVorTransaction>(c, 0)), "TcBaseReportPrintOut");
    });
    printOut.AddMethod("PROCEDURE Init(aTemplateIdentifier: String);",
                       [](HostCall& c) { Self<TcBaseReportPrintOut>(c).Init(c.Str(0)); });
    printOut.AddMethod("FUNCTION Execute: Boolean;",
                       [](HostCall& c) { c.ReturnBool(Self<TcBaseReportPrintOut>(c).Execute()); });
    printOut.AddMethod("PROCEDURE StoreInDatabase(aName: String);",
                       [](HostCall& c) { Self<TcBaseReportPrintOut>(c).StoreInDatabase(c.Str(0)); });
    printOut.AddMethod("FUNCTION LoadFromStream(aStream: TStream): Integer;", [](HostCall& c) {
        c.Return(Self<TcBaseReportPrintOut>(c).LoadFromStream(Ref<TStream>(c, 0)));
    });
    // The script gets the address of the print-out's own list, so what it adds there is seen by
    // the print-out. The list lives inside that object, which is why c.Self() is passed along as
    // the whole it is part of.
    printOut.AddProperty("Params: TStringList", false, [](HostCall& c) {
        c.ReturnPartOf(&Self<TcBaseReportPrintOut>(c).Params(), "TStringList", c.Self());
    });
    // The first lambda reads and the second writes; the writer finds the assigned value as
    // argument 0.
    printOut.AddProperty(
        "DeferredPrint: Boolean", true,
        [](HostCall& c) { c.ReturnBool(Self<TcBaseReportPrintOut>(c).DeferredPrint()); },
        [](HostCall& c) { Self<TcBaseReportPrintOut>(c).SetDeferredPrint(c.Bool(0)); });
}

} // namespace vor
