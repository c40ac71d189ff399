#include "model/basic_cache.h"

BasicCache::BasicCache(QObject* pParent) : QObject(pParent) {}

BasicCache::~BasicCache() = default;
