#pragma once
// VB's design-time rules, apart from the property store that keeps the values: what a write
// of the add-in may do (Name, Index, TabIndex, Width and Height with their extents, a wizard's
// ActivePage) and the pages a wizard reports. The rules read and change a control only
// through the calls of PropertyStore and NodeAccess, never the control's or the designer's
// members, so that a change of the store's layout leaves them alone and a change of a rule
// leaves the store alone. Not for use outside src/host/model.
#include "host/model/designer_internal.h"

namespace host::detail {

class DesignRules {
  public:
    // The add-in's write of a property: taken or refused (raising, with nothing changed),
    // logged either way; a rename is told to the designer's sinks.
    static void Write(PropertySlot& slot, const Variant& value);

    // The range a wizard's pages give: the indexes of the control array its PageControl names.
    static WizardBehaviour::Range DerivedRange(Designer& d, const Node* wizard);
    // FirstPage and LastPage as the wizard reports them.
    static WizardBehaviour::Range ReportedRange(Designer& d, const Node* wizard) {
        return NodeAccess::BehaviourOf(d, wizard).Pages(DerivedRange(d, wizard));
    }

  private:
    // True when the control's name or index changed.
    static bool Apply(Designer& d, PropertySlot& s, const Variant& value);
    static bool WriteName(Designer& d, PropertySlot& s, const Variant& value);
    static bool WriteIndex(Designer& d, PropertySlot& s, const Variant& value);
    static void WriteTabIndex(Designer& d, PropertySlot& s, const Variant& value);
    static void KeepExtent(Node* n, std::string_view extent, std::int32_t twips);
};

}  // namespace host::detail
