#pragma once

#include "engine/basic_table.h"
#include "engine/file_relation.h"
#include "engine/groups_set.h"
#include "engine/name_templates.h"

#include <cstdint>

class MediaCacheManager;
class MediaFile;

// The cached order relation of one ordered pair of files.
struct FileCompareInfo {
    FileRelation relation = FileRelation::Unknown;
};

// Which of the loaded media files were most likely recorded one after another:
// file-name template groups (counters in the names), file chains (runs of one
// folder, each file following the one before) and a cache of the answers.
// compareFiles(a, b) relates a to b; its series are the file chains.
class MediaFileRelations {
public:
    using TemplateGroupSet = GroupsSetT<FileNameTemplateGroup, const MediaFile>;
    using ChainSet = GroupsSetT<ItemGroupT<const MediaFile>, const MediaFile>;

    explicit MediaFileRelations(MediaCacheManager* pManager);
    MediaFileRelations(const MediaFileRelations&) = delete;
    MediaFileRelations& operator=(const MediaFileRelations&) = delete;
    ~MediaFileRelations();

    // Rebuilds both groupings over the manager's files; answers cached from
    // an earlier build are dropped first.
    void buildGroups();
    void clear();
    FileRelation compareFiles(const MediaFile* pA, const MediaFile* pB);

    const TemplateGroupSet& templateGroups() const { return m_templateGroups; }
    const ChainSet& chains() const { return m_chains; }
    bool groupsBuilt() const { return m_bGroupsBuilt; }
    // True when both files are in one template group or in one chain.
    bool shareGroup(const MediaFile* pA, const MediaFile* pB) const;

    void buildFileNameTemplateGroups();
    void buildFileChains();

private:
    FileRelation compareByName(const MediaFile* pA, const MediaFile* pB) const;
    void joinChains();

    MediaCacheManager* m_pManager;
    TemplateGroupSet m_templateGroups{0};
    ChainSet m_chains{0};
    BasicTableT<const MediaFile*, FileCompareInfo> m_table;
    bool m_bGroupsBuilt = false;
};
