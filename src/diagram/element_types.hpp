// The registry of element type codes of a diagram stream: each code names the
// element class whose record follows it, a test that finds the code of an
// element, and a factory for loading. The base diagram registers its free
// text (1) and plane (2); a derived diagram copies the base registry and adds
// its own codes, so its elements stream without touching the base.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vor {

class TcdObject;
class TcdDiagram;
class TStream;

//! One byte of a diagram stream; none left raises the user error "Error reading stream".
uint8_t ReadByteFromStream(TStream& aStream);
//! A coordinate (internal units) of a diagram stream: beyond ±100,000,000, where
//! sums of coordinates would no longer fit 32 bits, it is refused.
int32_t ReadCoordinateFromStream(TStream& aStream);
//! A width or height (internal units): 0 to 100,000,000.
int32_t ReadSizeFromStream(TStream& aStream);
//! A font height as the platform keeps it: -10,000 to 10,000.
int32_t ReadFontHeightFromStream(TStream& aStream);
//! A count of entries, each at least aEntryBytes long: one the rest of the
//! stream cannot hold is refused ("Invalid <aWhat> count …") before anything
//! is built for it.
int32_t ReadCountFromStream(TStream& aStream, int64_t aEntryBytes, const char* aWhat);

struct TcdElementType {
    int32_t Code = 0;
    std::string Name;
    std::function<bool(const TcdObject&)> Matches;
    std::function<TcdObject*(TcdDiagram&)> Create;
};

class TcdElementTypes {
public:
    //! A later registration is asked first, so a subclass's code wins over its base's.
    void Register(TcdElementType aType);
    //! The code of the element's class, 0 when none is registered for it.
    int32_t CodeOf(const TcdObject& aObject) const;
    //! A new element of the code, nullptr for an unknown code.
    TcdObject* Create(int32_t aCode, TcdDiagram& aDiagram) const;
    const TcdElementType* Find(int32_t aCode) const;
    const std::vector<TcdElementType>& Types() const noexcept { return fTypes; }

    template <class T> static TcdElementType Of(int32_t aCode, std::string aName) {
        return {aCode, std::move(aName),
                [](const TcdObject& o) { return dynamic_cast<const T*>(&o) != nullptr; },
                [](TcdDiagram& d) -> TcdObject* { return new T(&d); }};
    }

private:
    std::vector<TcdElementType> fTypes;
};

//! The base registry: 1 free text, 2 plane.
const TcdElementTypes& BaseElementTypes();

} // namespace vor
