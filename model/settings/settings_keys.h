#pragma once

// Groups and keys of the persisted settings (QSettings with the organisation and application names).
namespace settingsKeys {

constexpr char general[] = "general";
constexpr char lastImport[] = "lastImport";
constexpr char rectMainWindow[] = "rectMainWindow";
constexpr char autoScaleHighDpi[] = "autoScaleHighDpi";
constexpr char locale[] = "locale";
constexpr char userName[] = "userName";
constexpr char userEmail[] = "userEmail";

constexpr char caches[] = "caches";
constexpr char save[] = "save";
constexpr char folderPath[] = "folderPath";
constexpr char autoClear[] = "autoClear";
constexpr char daysToKeep[] = "daysToKeep";

constexpr char io[] = "io";
constexpr char seqNameSuffix[] = "seqNameSuffix";
constexpr char labelSynced[] = "labelSynced";
constexpr char labelUnsynced[] = "labelUnsynced";
constexpr char colorLabelSynced[] = "colorLabelSynced";
constexpr char colorLabelUnsynced[] = "colorLabelUnsynced";
constexpr char trimAllMedia[] = "trimAllMedia";

constexpr char synchroEngine[] = "synchroEngine";
constexpr char qualityLevel[] = "qualityLevel2";
constexpr char order[] = "order";

// Written only by the update notice: the version announced last.
constexpr char server[] = "server";
constexpr char lastestVersion[] = "lastestVersion";
constexpr char lastestVersionDefault[] = "1.0.0";
// Read only: the https address asked for the newest version; none, no request.
constexpr char updateCheckUrl[] = "updateCheckUrl";

// The report mail account: read only, never written back.
constexpr char mail[] = "mail";
constexpr char mailHost[] = "host";
constexpr char mailSender[] = "sender";
constexpr char mailPassword[] = "password";
constexpr char mailRecipient[] = "recipient";
constexpr char mailPort[] = "port";

} // namespace settingsKeys
