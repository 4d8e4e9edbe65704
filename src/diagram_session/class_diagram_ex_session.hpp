// The second-generation class diagram bound to the application session: the
// repository is read and edited in the window handler's transaction, the
// repository's forms ("sub_Objecttype", "sub_Attribuuttype") open through
// the session-bound diagram, and the questions and the variables are the
// session's. The model commands of the modeler window live here.
#pragma once

#include <cstdint>
#include <string>

#include "classdiagramex/class_diagram_ex.hpp"
#include "diagram_session/vor_diagram.hpp"

namespace vor {

class TcBaseSession;

class TcdSessionClassDiagramEx : public cdclassex::TcdClassDiagramEx,
                                 public IcdSessionBoundDiagram,
                                 public cdclassex::IcdClassDiagramExHost {
public:
    TcdSessionClassDiagramEx(TcdScrollBox* aScrollBox, const std::string& aDiagramName,
                             const std::string& aDiagramType, const std::string& aStylename, int32_t aLaagID,
                             bool aViewOnly);
    ~TcdSessionClassDiagramEx() override;

    //! Binds to the window's handler; reads the modules and whether the
    //! repository has the history-pattern column.
    void Init(TcBaseDBHandler& aParentHandler);
    using cdclassex::TcdClassDiagramEx::Init;
    const TcdVorDiagram& SessionDiagram() const override { return fSessionDiagram; }
    TcBaseSession& Session() const;

    // The model commands, on the handler's transaction.
    //! Opens "sub_Objecttype" on its own for the object type.
    void EditComplexClass(int32_t aClassSyncID) override;
    //! Deletes the object type with everything below it; a failure is rolled back and reported.
    void DeleteComplexClass(int32_t aClassSyncID) override;
    //! Opens "sub_Objecttype" modally to insert one; the new object type's `SyncID`, −1 when none.
    int32_t NewComplexClass() override;
    void EditSimpleClass(int32_t aClassSyncID);
    void DeleteSimpleClass(int32_t aClassSyncID);
    //! The new attribute type's `Element` ID, −1 when none.
    int32_t NewSimpleClass();
    bool Confirm(const std::string& aQuestion) override;
    std::string SessionVariable(const std::string& aName) const override;

private:
    //! The session-bound diagram: it draws nothing; its refresh is this diagram's.
    class TSessionDiagram : public TcdVorDiagram {
    public:
        explicit TSessionDiagram(cdclassex::TcdClassDiagramEx& aDiagram);
        void RefreshFromData() override;

    private:
        cdclassex::TcdClassDiagramEx& fClassDiagram;
    };
    //! The `ID` of the layer's row of aView with that `SyncID`.
    int32_t ReadID(const char* aView, int32_t aSyncID);
    void DeleteElementOf(const char* aView, int32_t aSyncID, const char* aMessage, const char* aVariable);

    TSessionDiagram fSessionDiagram;
};

} // namespace vor
