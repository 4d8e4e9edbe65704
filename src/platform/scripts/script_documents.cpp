// The document routines of the product library "Vorlane": storing the
// frames of a TIFF stream as the pages of a document, and writing a
// document's pages into a PDF file.
#include "core/streams.hpp"
#include "db/transaction.hpp"
#include "platform/documents/document_pages.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

using pascal::HostCall;
using namespace script_binding;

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
                     ExportDocumentToPDF(Ref<TcVorTransaction>(c, 0), static_cast<int32_t>(c.Int(1)),
                                         c.Str(2), c.Str(3), c.Str(4), c.Str(5), c.Str(6), c.Str(7));
                 });
}

} // namespace vor
