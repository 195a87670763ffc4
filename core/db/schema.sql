-- The delivered database file is built from this script; the program itself
-- never creates or alters a table. Dates are stored as 'YYYY-MM-DD' texts.
pragma journal_mode = wal;

create table blogs (
    Blog_id integer primary key autoincrement,
    BlogType text,
    Username text,
    Password text,
    BlogTitle text,
    BlogID text,
    BlogLink text,
    BlogPostURL text,
    PostVia text,
    WPHost text,
    WPPage text,
    WPPort integer,
    WPUseSSL boolean,
    Description text,
    pingURL text,
    EMEmailAddress text,
    EMPostEmail text,
    EMUsername text,
    EMPassword text,
    EMHost text,
    EMPort integer,
    EMUseSSL boolean,
    FTPHost text,
    FTPPort integer,
    FTPUsername text,
    FTPPassword text,
    FTPRemoteFolder text,
    FTPFullURL text
);

create table articles (
    Article_id integer primary key autoincrement,
    Blog_id integer,
    Title text,                 -- up to 250 characters
    Body text,
    PublishOn text,             -- day 'YYYY-MM-DD' or null
    Source text,                -- up to 1024 characters
    Status text default 'N'     -- 'N' editor, 'R' queued, 'P' published
);
create unique index blogarticle_idx on articles (Article_id, Blog_id);
create index dateBlogIdx on articles (Blog_id, PublishOn);
create index blogidx on articles (Blog_id);
create index articles_status_idx on articles (Status);
-- The editor's post list of a blog (Blog_id, Status, in Article_id order)
-- and the queue view (Status, in Blog_id, PublishOn, Article_id order) are
-- read from these two alone, never from the rows with their bodies.
create index articles_list_idx on articles (Blog_id, Status, Article_id, Title, PublishOn);
create index articles_queue_idx on articles (Status, Blog_id, PublishOn, Article_id, Title);

create table tags (
    post_id integer,
    tag text
);
create index PostIdx on tags (post_id);

create table categories (
    post_id integer,
    category text
);
create index categories_PostIdx on categories (post_id);

create table config (
    archive text               -- 'Y' or 'N'
);
insert into config (archive) values ('N');

create table stat (
    date text,
    number integer
);

create table statOld (
    date text,
    number integer
);

create table links (
    Blog_id integer,
    anchor text,
    link text
);
create index links_blog_idx on links (Blog_id);

create table replace (
    replace_id integer primary key autoincrement,
    Blog_id integer,
    term text
);
create index replace_blog_idx on replace (Blog_id);

create table replacewith (
    replace_id integer,
    replace text
);
create index replacewith_replace_idx on replacewith (replace_id);

-- The Poster Engine's claims: a row is committed before a post's request
-- goes out and removed with the commit that marks it posted (or when the
-- blog refused it). A row that stays marks the post in doubt until the
-- user decides; it keeps the blog, title, time and reason for that.
-- Opening a file without this table creates it.
create table sending (
    Article_id integer primary key,
    Blog_id integer,
    BlogTitle text,
    Title text,
    ClaimedAt text,             -- local 'YYYY-MM-DD HH:MM:SS'
    Reason text,
    Owner text                  -- the engine run sending it; null once in doubt
);
