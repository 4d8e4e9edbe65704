// `TcStatusViews`: the definitions of all status views (views of type
// "STAT") of the application, loaded once and ordered by their sort key, for
// the status overview. It does not notice later changes of the status views
// until it is flushed.
#pragma once

#include <memory>
#include <vector>

namespace vor {

class TcVorTransaction;
class TcStatusviewDef;
class TcSessionViewLoader;

class TcStatusViews {
public:
    explicit TcStatusViews(TcVorTransaction& aVorTransaction);
    ~TcStatusViews();
    TcStatusViews(const TcStatusViews&) = delete;
    TcStatusViews& operator=(const TcStatusViews&) = delete;

    //! Loads the definitions when they are not loaded yet. A status view
    //! that cannot be loaded (a script error, a missing table) is left out
    //! without a message. Sort keys compare ignoring case; of equal keys the
    //! one loaded later comes first.
    void CheckCache();
    //! Frees the loaded definitions; the next `CheckCache` loads again.
    void FlushCache();
    int Count() const noexcept { return static_cast<int>(fItems.size()); }
    TcStatusviewDef& GetItem(int aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }
    TcVorTransaction& CT() const noexcept { return *fVorTransaction; }
    bool ViewsCached() const noexcept { return fViewsCached; }

private:
    TcVorTransaction* fVorTransaction;
    //! Outlives the definitions, which refer to its catalog.
    std::unique_ptr<TcSessionViewLoader> fLoader;
    std::vector<std::unique_ptr<TcStatusviewDef>> fItems;
    bool fViewsCached = false;
};

} // namespace vor
