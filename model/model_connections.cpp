/*
 * Collects valid connections so that a view can sever them all at once; the empty handles of
 * failed connects are skipped.
 */
#include "model/model_connections.h"

#include <QObject>

void ModelConnections::add(QMetaObject::Connection connection)
{
    if (connection)
        m_connections.push_back(std::move(connection));
}

void ModelConnections::disconnectAll()
{
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
}
