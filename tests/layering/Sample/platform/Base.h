// Sample for the layering check: a platform header that stays in its layer.
#pragma once
