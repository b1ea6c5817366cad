-- The unique mount ids of a library's recorded mount points, read where the
-- kernel tells them, with the run of the kernel that gave them:
-- {"boot": "<boot id>", "ids": {"<mount point>": "<mount id>"}}; NULL until a
-- scan recorded them. A recorded mount point no longer mounted at its path
-- whose mount is found at another path of the library, in the same run of
-- the kernel, has moved with a renamed parent folder.
ALTER TABLE media_libraries ADD COLUMN IF NOT EXISTS mount_ids jsonb;
