// The run-time controller of a generated form or status view: the view's
// rule sets, one metadataset per dataset definition, one frame handler per
// frame (split over two screen locations), the variables and the
// transaction. The desktop form window and the web form items create it
// with their `IForm`; without a window (aForm null) scripts, tools and the
// headless presenter drive it from code.
#pragma once

#include <memory>

#include "platform/handlers/base_handler.hpp"

namespace vor {

class TcFormDef;
class TcFormRules;
struct TcRelationInfo;

class TcFormHandler : public TcBaseHandler {
public:
    //! Builds the handler: rules and rule sets, BeforeViewDefInit between
    //! applying the variables to the definition twice, the metadatasets,
    //! the definition's Init and the rules' Init. aRelation: the foreign key
    //! a link form was opened for, or null.
    TcFormHandler(TcBaseSession& aSession, TcBaseDBHandler* aParentHandler, TcVorTransaction* aParentCT,
                  std::unique_ptr<TcViewDef> aViewDef, const TcRelationInfo* aRelation,
                  const TcVariables* aVariables, IForm* aForm, TResumeEvent aOnResume = {});
    ~TcFormHandler() override;

    TcFormDef* FormDef() const noexcept;
    IForm* Form() const noexcept { return fForm; }
    const TcRelationInfo* Relation() const noexcept { return fRelation.get(); }
    const std::vector<TcBaseFrameHandler*>& FramesInLocation1() const noexcept { return fFramesInLocation1; }
    const std::vector<TcBaseFrameHandler*>& FramesInLocation2() const noexcept { return fFramesInLocation2; }
    bool IsStatusView() const noexcept;

    //! One frame handler per frame definition; "1" is location 1, anything
    //! else location 2; the first of each location shows its caption. Then
    //! every dataset without a master gets its default filter.
    void CreateFrames() override;
    //! First-show work: AutoCommit, LogChanges, history and lookup rules,
    //! activation, opening the master, the active frames' datasets and the
    //! undisplayed ones, key values, auto insert and the default caption.
    void Init() override;
    void OpenDatasets(bool aLocateLocation1PrevKeyValue, bool aLocateLocation2PrevKeyValue);
    void OpenKeyValue(const std::string& aKeyValue);
    //! Re-reads the data keeping the current master record; nothing while editing.
    void RefreshContent();
    //! The window focusses the frame; without a window showing it the
    //! handler deactivates the frame focussed before and activates this one.
    void SetFocussedFrame(TcBaseFrameHandler& aFrameHandler, bool aFocusFirstControl);
    void ActivateFrame(TcBaseFrameHandler& aNewFrameHandler) override;
    bool FrameIsActive(const TcBaseFrameHandler& aFrameHandler) const override;
    bool InEditMode() const override;
    //! The base rollback of an owned transaction, then every editing dataset is cancelled.
    void CancelEditting() override;
    //! Also tells the cache database of the changed tables.
    void Finalize() override;
    //! The form's help page: its help text, the work instructions and
    //! workflow tasks of the view, then per frame its section with a link to
    //! the frame's page help, its help text or its dataset's, its fields and
    //! its buttons.
    std::string GetHelpText() override;

private:
    void ApplyVariablesToDefinition();
    //! The index of the frame shown in a location: the window's tab while a
    //! window shows the frames, else the frame focussed there last (the
    //! first until then).
    int ShownFrameIndex(bool aLocation1) const;
    //! The frame shown in a location; null when none.
    TcBaseFrameHandler* ActiveFrameIn(bool aLocation1) const;
    void InvalidateDependingLookups(TcMetadataset& aChanged);
    bool StatusViewFirst() const;

    IForm* fForm;
    std::unique_ptr<TcRelationInfo> fRelation;
    std::vector<TcBaseFrameHandler*> fFramesInLocation1;
    std::vector<TcBaseFrameHandler*> fFramesInLocation2;
    std::vector<int32_t> fChangedTables;
    int fShownIndex1 = 0;
    int fShownIndex2 = 0;
};

} // namespace vor
