// Sample for the layering check: the neighbour that Records.h includes.
#pragma once
