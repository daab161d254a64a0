#include "Models/WebApiModel.h"

#include <QMutex>
#include <QMutexLocker>

WebApiModel* WebApiModel::getInstance()
{
    static QMutex mutex;
    static WebApiModel* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new WebApiModel();
    return instance;
}
