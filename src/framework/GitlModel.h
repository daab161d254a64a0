#ifndef GITLMODEL_H
#define GITLMODEL_H

// Marker base of the model classes; carries nothing.
template <typename T>
class GitlModel
{
};

#endif // GITLMODEL_H
