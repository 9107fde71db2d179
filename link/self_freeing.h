// How a worker frees itself after its run.
#pragma once

#include <QThread>

namespace zelk {

// Makes the worker delete itself once it has finished, after the termination handler that
// the progress window attaches before it starts the worker. The connection is made when
// the thread starts: a connection made earlier would come first among the finished()
// slots, and the user-interface thread could then free the worker before the handler runs.
inline void freeItselfWhenFinished(QThread* worker) {
    QObject::connect(
        worker, &QThread::started, worker,
        [worker] { QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater); },
        Qt::DirectConnection);
}

} // namespace zelk
