#pragma once

#include <QMetaObject>

#include <vector>

// The signal connections a view holds to model objects it keeps references on. A view
// drops them all before it releases its references: once released, another thread may
// delete the object, and QObject's own teardown of a still connected receiver reads
// the sender (its meta-object, its connection lists).
class ModelConnections {
public:
    ModelConnections() = default;
    ModelConnections(const ModelConnections&) = delete;
    ModelConnections& operator=(const ModelConnections&) = delete;
    ~ModelConnections() { disconnectAll(); }

    void add(QMetaObject::Connection connection);
    // Safe for connections whose sender is gone already.
    void disconnectAll();

private:
    std::vector<QMetaObject::Connection> m_connections;
};
