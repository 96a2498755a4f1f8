#pragma once

#include <list>

class DDrPart;

// A board's parts in creation order; the list does not own them.
class DDrPartList : public std::list<DDrPart*>
{
};
