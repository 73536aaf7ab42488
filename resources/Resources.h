#pragma once

// The program's artwork lives in a static library; its resources must be registered once before use.
void InitResources();
